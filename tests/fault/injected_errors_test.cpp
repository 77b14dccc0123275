// Errors injected into the main calls of a removal and of an after run
// (strace -P <file> -e inject=<call>:error=<errno>): each gives the
// program's report with its DOS code, and nothing is lost. The next after
// run then records the installation as one run that met no error does.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "tests/fault/fault_machine.h"
#include "tests/fault/scenario.h"

namespace fault {
namespace {

using namespace std::chrono_literals;

struct Row {
  const char* what;
  const char* file;  // relative to the machine's top: the call's file
  const char* call;
  const char* error;
  const char* when;
  std::vector<Step> steps;  // after the run has started
  const char* indexAfter;
};

// The removal up to its start, then the rows' own steps.
std::vector<Step> Removal(std::vector<Step> tail) {
  std::vector<Step> steps = RemovalSteps();
  steps.resize(kRemovalStartStep + 1);
  steps.insert(steps.end(), tail.begin(), tail.end());
  return steps;
}

// Message 63 again after a failed move: Escape cancels; then quit.
std::vector<Step> ReportThenCancel(const std::string& shown) {
  return {{shown, "\x1b", std::nullopt, true}, {Msg(41), "Q"}, {Msg(49), " "}};
}

// strace with the error injected into the row's call on its file (every
// file when the row names none). A file is named by its whole path and by
// its bare name too, for the calls that reach it by its name in a folder
// descriptor.
std::vector<std::string> Prefix(const std::string& strace, const fs::path& top, const Row& row) {
  std::vector<std::string> p{strace, "-f", "-qq", "-o", "/dev/null"};
  if (*row.file != '\0')
    p.insert(p.end(), {"-P", (top / row.file).string(), "-P", fs::path(row.file).filename().string()});
  p.insert(p.end(), {"-e", std::string("trace=") + row.call, "-e",
                     std::string("inject=") + row.call + ":error=" + row.error + ":when=" + row.when});
  return p;
}

class InjectedErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    strace_ = StracePath();
    if (!strace_) GTEST_SKIP() << "strace is not installed: no error can be injected";
  }
  std::optional<std::string> strace_;
};

TEST_F(InjectedErrors, RemovalReportsEachAndLosesNothing) {
  const std::vector<Row> rows{
      {"a full diskette on a data write", "floppy/~SVCOPY.TMP", "write", "ENOSPC", "1",
       Removal(ReportThenCancel("err101")), kRemovalIndexOld},
      {"a read error on the source", "drive_c/APP/BIG.EXE", "read", "EIO", "2",
       Removal(ReportThenCancel("err162")), kRemovalIndexOld},
      {"the source refused", "drive_c/APP/BIG.EXE", "openat", "EACCES", "1",
       Removal(ReportThenCancel("err5")), kRemovalIndexOld},
      {"the target refused", "floppy/~SVCOPY.TMP", "openat", "EACCES", "1+",
       Removal(ReportThenCancel("err5")), kRemovalIndexOld},
      {"the flush to the diskette failing", "floppy/~SVCOPY.TMP", "fsync", "EIO", "1",
       Removal(ReportThenCancel("err162")), kRemovalIndexOld},
      {"the source that cannot be deleted after its copy", "drive_c/APP/BIG.EXE", "unlink,unlinkat",
       "EACCES", "1", Removal({{"err. n.5", " ", std::nullopt, true}}), kRemovalIndexOld},
      {"the new index that cannot take the old one's place", "drive_c/SAVE/NOMEINST.$$$", "rename",
       "EIO", "1", Removal({{"err162", "Q", std::nullopt, true}, {Msg(49), " "}}), kRemovalIndexOld},
      {"the index's scratch file refused", "drive_c/SAVE/NOMEINST.$$$", "openat", "EACCES", "1",
       Removal({{"err5", "Q", std::nullopt, true}, {Msg(49), " "}}), kRemovalIndexOld},
  };
  const auto start = RemovalMachine();
  const std::string config = *start->Read(start->C("PROG/UNINSTAL.INI"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto m = start->Clone();
    SessionOptions o;
    o.prefix = Prefix(*strace_, m->Top(), row);
    const RunResult run = RunSession(*m, "Purgr17", row.steps, o);
    EXPECT_EQ(run.stepsDone, row.steps.size()) << run.screen;
    EXPECT_TRUE(run.ended) << run.screen;
    const Damage d = CheckRemoval(*m, config);
    EXPECT_FALSE(d.Any()) << d.Text();
    EXPECT_EQ(m->Read(m->C("SAVE/NOMEINST.DAT")).value_or("<missing>"), std::string(row.indexAfter));
    EXPECT_FALSE(m->Read(m->C("SAVE/NOMEINST.$$$"))) << "a scratch index left behind";
  }
}

// A tree's files move in batches: the flushes and the naming of the batch's
// copies fail as a move does, with its question, and Escape keeps every
// source that has no named copy on A:.
TEST_F(InjectedErrors, TreeRemovalReportsEachAndLosesNothing) {
  const std::vector<Row> rows{
      {"the flush of the batch's copies failing", "floppy", "syncfs", "EIO", "1",
       Removal(ReportThenCancel("err162")), kRemovalIndexOld},
      {"the flush of the batch's names failing", "floppy", "syncfs", "EIO", "2",
       Removal(ReportThenCancel("err162")), kRemovalIndexOld},
      {"a copy that cannot take its name", "floppy/INST004/PROGF/Beta/lib/~SVB0001.TMP", "rename",
       "EIO", "1", Removal(ReportThenCancel("err162")), kRemovalIndexOld},
      {"the flush failing once, then tried again", "floppy", "syncfs", "EIO", "1",
       Removal({{"err162", " ", std::nullopt, true}, {Msg(41), "Q"}, {Msg(49), " "}}),
       kRemovalIndexNew},
  };
  const auto start = TreeRemovalMachine();
  const std::string config = *start->Read(start->C("PROG/UNINSTAL.INI"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto m = start->Clone();
    SessionOptions o;
    o.prefix = Prefix(*strace_, m->Top(), row);
    const RunResult run = RunSession(*m, "Purgr17", row.steps, o);
    EXPECT_EQ(run.stepsDone, row.steps.size()) << run.screen;
    EXPECT_TRUE(run.ended) << run.screen;
    const Damage d = CheckTreeRemoval(*m, config);
    EXPECT_FALSE(d.Any()) << d.Text();
    EXPECT_EQ(m->Read(m->C("SAVE/NOMEINST.DAT")).value_or("<missing>"), std::string(row.indexAfter));
    for (const auto& e : fs::recursive_directory_iterator(m->A("")))
      EXPECT_NE(e.path().filename().string().rfind("~SV", 0), 0u) << "left on A: " << e.path();
  }
}

TEST_F(InjectedErrors, AfterRunReportsEachAndLosesNothing) {
  const auto start = AfterRunMachine();
  ASSERT_NE(start, nullptr);
  const auto whole = start->Clone();
  ASSERT_EQ(RunSession(*whole, "sveltix", AfterRunSteps()).stepsDone, AfterRunSteps().size());
  auto report = [](const std::string& code) {
    return std::vector<Step>{{Msg(32), "y"}, {"Code: " + code + ";", " ", std::nullopt, true}};
  };
  const std::vector<Row> rows{
      {"a full disk on the directory result", "drive_c/SAVE/APP.006", "write", "ENOSPC", "1",
       report("101"), kAfterIndexOld},
      {"a read error on TEMP.DAT (read before the prompt)", "drive_c/SAVE/TEMP.DAT", "read", "EIO",
       "1", {{"Code: 162;", " ", std::nullopt, true}}, kAfterIndexOld},
      // The index's scratch file is named after the process: the first
      // rename of the run is the index's.
      {"the new index that cannot take the old one's place", "", "rename", "EIO", "1",
       report("162"), kAfterIndexOld},
      // The first rewrite of UNINSTAL.INI records [SaveDir] (its scratch
      // file opened twice: written, then flushed), the second the run state.
      {"the run state that cannot be written", "drive_c/PROG/UNINSTAL.$$$", "openat", "EACCES", "3",
       report("5"), kAfterIndexNew},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto m = start->Clone();
    SessionOptions o;
    o.prefix = Prefix(*strace_, m->Top(), row);
    const RunResult run = RunSession(*m, "sveltix", row.steps, o);
    EXPECT_EQ(run.stepsDone, row.steps.size()) << run.screen;
    EXPECT_TRUE(run.ended) << run.screen;
    const Damage d = CheckAfterRun(*m, *start);
    EXPECT_FALSE(d.Any()) << d.Text();
    EXPECT_EQ(m->Read(m->C("SAVE/NOMEINST.DAT")).value_or("<missing>"), std::string(row.indexAfter));
    EXPECT_EQ(RerunAfterRun(*m, *whole), std::vector<std::string>{});
  }
}

// A user.reg of some 2 MB, more than one piece of the kernel's copy, before
// and after an installation that changed its first key and added one after
// its last: a copy that lost or repeated any piece shows in the result.
std::string UserRegistry(bool installed) {
  std::string text =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
      "#arch=win64\n\n";
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    text += "[Software\\\\Vendor\\\\Product" + n +
            "] 1700000000\n\"Path\"=\"C:\\\\Program Files\\\\P" + n + "\"\n\"Version\"=\"" +
            (installed && i == 0 ? "2.0" : "1.0") + "\"\n\n";
  }
  if (installed) text += "[Software\\\\Zeta] 1700000100\n\"New\"=dword:00000001\n\n";
  return text;
}

// The after run copies the registry files by the kernel's copy; where the
// kernel refuses it (another file system, an old kernel, a file system
// without it) or fails after some pieces, the copy goes on through the
// buffer from where it stood, and the run ends as one without a refusal.
TEST_F(InjectedErrors, AfterRunCopiesTheRegistryThroughTheBufferWhereTheKernelRefuses) {
  const auto start = AfterRunMachine();
  ASSERT_NE(start, nullptr);
  const std::string config = *start->Read(start->C("PROG/UNINSTAL.INI"));
  start->Write("PROG/UNINSTAL.INI", config + Crlf({"[Registro]", "UTREG=user.reg"}));
  start->Write("SAVE/UTREG.004", UserRegistry(false));
  WriteHostFile(start->Prefix() / "user.reg", UserRegistry(true));
  const auto whole = start->Clone();
  ASSERT_EQ(RunSession(*whole, "sveltix", AfterRunSteps()).stepsDone, AfterRunSteps().size());
  ASSERT_TRUE(whole->Read(whole->C("SAVE/UTREG.006"))) << "the whole run found no change";

  const struct {
    const char* error;
    const char* when;
  } rows[] = {{"EXDEV", "1"}, {"ENOSYS", "1"}, {"EOPNOTSUPP", "1"}, {"EINVAL", "1"}, {"EIO", "2"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.error) + " at call " + row.when);
    auto m = start->Clone();
    const fs::path log = m->Top() / "strace.log";
    SessionOptions o;
    const std::string inject =
        std::string("inject=copy_file_range:error=") + row.error + ":when=" + row.when;
    o.prefix = {*strace_, "-f", "-qq", "-o", log.string()};
    o.prefix.insert(o.prefix.end(), {"-P", (m->Prefix() / "user.reg").string()});
    o.prefix.insert(o.prefix.end(), {"-e", "trace=copy_file_range", "-e", inject});
    const RunResult run = RunSession(*m, "sveltix", AfterRunSteps(), o);
    EXPECT_EQ(run.stepsDone, AfterRunSteps().size()) << run.screen;
    EXPECT_TRUE(run.ended) << run.screen;
    const std::string trace = ReadHostFile(log);
    EXPECT_NE(trace.find("(INJECTED)"), std::string::npos) << "no kernel's copy tried:\n" << trace;
    const Damage d = CheckAfterRun(*m, *start);
    EXPECT_FALSE(d.Any()) << d.Text();
    EXPECT_EQ(Machine::Files(m->C("SAVE")), Machine::Files(whole->C("SAVE")));
  }
}

}  // namespace
}  // namespace fault
