// sveltix --install on a temporary machine: the before run, a setup program
// that is a host script of the test's own, the after run and the result as
// Purgr17 --show gives it, with what became of the setup program: a script
// that ends well, one that fails, one stopped by Ctrl-C (once, and twice),
// one past --timeout.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

using eraser_e2e::Machine;
using eraser_e2e::Outcome;
using eraser_e2e::Show;
using nlohmann::json;
namespace fs = std::filesystem;

class InstallRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = eraser_e2e::CommandMachine({});
  }

  // A setup script: it adds C:\APP\PAINT.EXE holding its first argument and
  // the prefix it was given, and a file in the watched tree; then the tail.
  fs::path Script(const std::string& tail) {
    const fs::path script = m_->Top() / "setup.sh";
    Machine::Write(script, "#!/bin/sh\n"
                           "printf '%s %s' \"$1\" \"$WINEPREFIX\" > '" +
                               m_->C("APP/PAINT.EXE").string() + "'\n" + "mkdir -p '" +
                               m_->C("PROGRAMS/Paint").string() + "'\n" + "echo r > '" +
                               m_->C("PROGRAMS/Paint/README.TXT").string() + "'\n" +
                               "echo installing\n" + tail + "\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }

  Outcome Install(const std::vector<std::string>& options, const fs::path& script) {
    std::vector<std::string> args{"--install", "Paint 3"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--", script.string(), "--quiet"});
    return eraser_e2e::RunProgram(*m_, "sveltix", args);
  }

  static std::vector<std::string> Paths(const json& items) {
    std::vector<std::string> paths;
    for (const json& item : items) paths.push_back(item["path"]);
    return paths;
  }

  std::unique_ptr<Machine> m_;
};

TEST_F(InstallRoad, RecordsExactlyWhatTheScriptAddedAndShowsItWithTheSetupProgram) {
  const fs::path script = Script("exit 0");
  Outcome o = Install({}, script);
  ASSERT_EQ(o.status, 0) << Show(o);
  // The setup program got its own arguments and the prefix; its output
  // passed through, apart from the result.
  EXPECT_EQ(Machine::Read(m_->C("APP/PAINT.EXE")), "--quiet " + (m_->Top() / "prefix").string());
  EXPECT_NE(o.out.find("installing\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\tC:\\APP\\PAINT.EXE\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\tC:\\PROGRAMS\\Paint\\README.TXT\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("installer\t" + script.string() + " --quiet\tended\t0\t"), std::string::npos)
      << o.out;
  EXPECT_EQ(Machine::Read(m_->C("SAVE/NOMEINST.DAT")), "1 Paint 3\r\n");

  // The same installation again, by JSON: the show's members and the setup
  // program's. Without a manifest the removal deletes the setup program's
  // record with the results, and the new one is the new run's.
  o = eraser_e2e::RunProgram(*m_, "Purgr17", {"--remove", "1", "--yes"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_FALSE(fs::exists(m_->C("SAVE/SETUP$.003")));
  o = Install({"--json"}, Script("echo more > '" + m_->C("APP/MORE.DLL").string() + "'"));
  ASSERT_EQ(o.status, 0) << Show(o);
  const std::size_t start = o.out.find('{');
  ASSERT_NE(start, std::string::npos) << o.out;
  const json doc = json::parse(o.out.substr(start), nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << o.out;
  EXPECT_EQ(doc["name"], "Paint 3");
  EXPECT_EQ(Paths(doc["files"]), (std::vector<std::string>{"C:\\APP\\MORE.DLL", "C:\\APP\\PAINT.EXE",
                                                            "C:\\PROGRAMS\\Paint\\README.TXT"}));
  const json& installer = doc["installer"];
  EXPECT_EQ(installer["command"], (json{script.string(), "--quiet"}));
  EXPECT_EQ(installer["outcome"], "ended");
  EXPECT_EQ(installer["status"], 0);
  EXPECT_GE(installer["time_ms"].get<int>(), 0);
}

// The setup program's run is kept with the installation: a later --show
// gives it; a removal takes it to A: with the other records and the
// put-back brings it back under the installation's new number; a recording
// without --install has none.
TEST_F(InstallRoad, TheSetupProgramsRunStaysWithTheInstallationThroughARemovalAndItsPutBack) {
  m_ = eraser_e2e::CommandMachine({"[Ripristino]", "si"});
  const fs::path script = Script("exit 0");
  ASSERT_EQ(Install({}, script).status, 0);
  const std::string line = "installer\t" + script.string() + " --quiet\tended\t0\t";
  auto eraser = [&](const std::vector<std::string>& args) {
    return eraser_e2e::RunProgram(*m_, "Purgr17", args);
  };
  Outcome o = eraser({"--show", "1"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_NE(o.out.find(line), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\nwine\t"), std::string::npos) << o.out;

  o = eraser({"--remove", "1", "--yes"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_FALSE(fs::exists(m_->C("SAVE/SETUP$.003")));
  EXPECT_TRUE(fs::exists(m_->A("INST001/SETUP$.003")));
  EXPECT_NE(Machine::Read(m_->A("INST001/MANIFEST.DAT")).find("C:\\SAVE\\SETUP$.003"),
            std::string::npos);

  // Another installation takes number 1 meanwhile, by a before and an after
  // run: no setup program in its record.
  ASSERT_EQ(eraser_e2e::RunProgram(*m_, "sveltix", {"--before", "Other"}).status, 0);
  Machine::Write(m_->C("APP/OTHER.EXE"), "other");
  ASSERT_EQ(eraser_e2e::RunProgram(*m_, "sveltix", {"--after"}).status, 0);
  o = eraser({"--show", "1", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out.find("installer"), std::string::npos) << o.out;

  o = eraser({"--put-back", "Paint 3"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_FALSE(fs::exists(m_->A("INST001")));
  EXPECT_TRUE(fs::exists(m_->C("SAVE/SETUP$.006")));
  o = eraser({"--show", "4", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  const json doc = json::parse(o.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << o.out;
  EXPECT_EQ(doc["installer"]["command"], (json{script.string(), "--quiet"}));
  EXPECT_EQ(doc["installer"]["outcome"], "ended");

  // A record damaged since is named, not read in part.
  Machine::Write(m_->C("SAVE/SETUP$.006"), "SVELTIX SETUP 1\r\ncommand x\r\noutcome won\r\n");
  o = eraser({"--show", "4"});
  EXPECT_EQ(o.status, 1) << Show(o);
  EXPECT_NE(o.out.find("installer-unreadable\tC:\\SAVE\\SETUP$.006\t3\n"), std::string::npos)
      << o.out;
}

// What an --install stopped before its end left of the setup program's
// record is not taken by the after run that records these numbers without
// one.
TEST_F(InstallRoad, APlainAfterRunDropsASetupRecordLeftOfItsNumbers) {
  ASSERT_EQ(eraser_e2e::RunProgram(*m_, "sveltix", {"--before", "Paint 3"}).status, 0);
  Machine::Write(m_->C("SAVE/SETUP$.003"),
                 "SVELTIX SETUP 1\r\ncommand setup.sh\r\noutcome ended\r\nstatus 0\r\n"
                 "time_ms 1\r\nwine_ms 0\r\nwine_stopped no\r\n");
  Machine::Write(m_->C("APP/PAINT.EXE"), "paint");
  ASSERT_EQ(eraser_e2e::RunProgram(*m_, "sveltix", {"--after"}).status, 0);
  EXPECT_FALSE(fs::exists(m_->C("SAVE/SETUP$.003")));
  const Outcome o = eraser_e2e::RunProgram(*m_, "Purgr17", {"--show", "1"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out.find("installer"), std::string::npos) << o.out;
}

TEST_F(InstallRoad, ASetupProgramThatDoesNotEndWellIsStillRecordedAndFlagged) {
  const struct {
    const char* what;
    std::string tail;
    std::vector<std::string> options;
    const char* outcome;
    json status;
  } cases[] = {
      {"fails", "exit 3", {}, "failed", 3},
      {"Ctrl-C", "kill -INT $PPID; sleep 20", {}, "stopped", nullptr},
      {"timeout", "sleep 20", {"--timeout", "1"}, "timed-out", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_ = eraser_e2e::CommandMachine({});
    Outcome o = Install(c.options, Script(c.tail));
    ASSERT_EQ(o.status, 0) << Show(o);
    EXPECT_NE(o.err.find(std::string("The setup program: ") + c.outcome), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("\tC:\\APP\\PAINT.EXE\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(std::string("\t") + c.outcome + "\t"), std::string::npos) << o.out;
    EXPECT_EQ(Machine::Read(m_->C("SAVE/NOMEINST.DAT")), "1 Paint 3\r\n");
  }
}

TEST_F(InstallRoad, ASecondCtrlCEndsTheRunAndLeavesItForAnAfterRun) {
  // The script holds out against the first Ctrl-C, as a setup program may.
  Outcome o = Install({}, Script("trap '' INT; kill -INT $PPID; sleep 1; kill -INT $PPID; sleep 20"));
  ASSERT_EQ(o.status, 130) << Show(o);
  EXPECT_EQ(o.out, "installing\n");  // the script's own output, and no result
  EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));
  o = eraser_e2e::RunProgram(*m_, "sveltix", {"--after"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out, "1\tPaint 3\n");
}

}  // namespace
