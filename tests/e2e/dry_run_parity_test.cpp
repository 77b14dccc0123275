// A dry run tells what the removal will do: for each way in which a removal
// leaves something or stops, `Purgr17 --dry-run N --json` and then
// `Purgr17 --remove N --yes --json` on the same disk give the same result,
// the names of the dry run's own fields aside.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/both_machine.h"
#include "tests/e2e/run_program.h"

namespace {

using eraser_e2e::Bytes;
using eraser_e2e::CommandMachine;
using eraser_e2e::Crlf;
using eraser_e2e::Machine;
using eraser_e2e::Outcome;
using eraser_e2e::RunProgram;
using eraser_e2e::Show;
using nlohmann::json;
namespace fs = std::filesystem;

// The C++ escapes leave two backslashes in the file text, REGISTRY\\Machine.
const std::string kHead =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
const std::string kVendor = "[Software\\\\Vendor] 1700000000\n#time=1d0000000000000\n";
const std::string kBefore = kHead + kVendor + "\"Shared\"=\"1\"\n";
// Against kBefore this holds a new key with two values, a value added to an existing key, and
// Shared changed from "1" to "2".
const std::string kAfter = kHead +
                           "[Software\\\\Paint] 1700000100\n\"Path\"=\"C:\\\\Paint\"\n"
                           "\"Runs\"=dword:00000002\n\n" +
                           kVendor + "\"Added\"=\"yes\"\n\"Shared\"=\"2\"\n";

// A row that writes {} for install or meanwhile gets an empty std::function, not the do-nothing
// default below, and calling an empty one throws. The test body therefore checks both before the
// call.
struct Row {
  const char* name;
  // What the installer adds beside the common files, in the prefix's C:.
  std::function<void(Machine&)> install = [](Machine&) {};
  // What happens between the after run and the removal.
  std::function<void(Machine&)> meanwhile = [](Machine&) {};
  // Such a row mounts a 1440 KiB tmpfs as the diskette, and is skipped where the mount is refused.
  bool needsSmallDiskette = false;
};
// googletest finds this by argument-dependent lookup and shows the row's name in its messages.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The removal's result as the dry run must foretell it: the dry run's names
// of the same things mapped onto the removal's, the marks of a done removal
// put aside.
json Foretold(const json& dry) {
  json out = dry;
  out.erase("done");
  out.erase("diskettes");
  if (out.contains("moves")) {
    out["moved"] = out["moves"];
    out.erase("moves");
  }
  if (out.contains("ini_lines_to_take_out")) {
    // The dry run lists the lines while the removal gives only their number, so a list of two
    // lines becomes 2. The size has to be read before the list is erased.
    out["ini_lines_taken_out"] = out["ini_lines_to_take_out"].size();
    out.erase("ini_lines_to_take_out");
  }
  return out;
}

// Only this one field is dropped, so any other field the removal reports must have its equal in
// Foretold().
json Done(const json& removal) {
  json out = removal;
  out.erase("done");
  return out;
}

class DryRunParity : public ::testing::TestWithParam<Row> {
 protected:
  // A skip here also keeps the test body from running, so m_ is not used while null.
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = CommandMachine({"[Registro]", "SYSREG=system.reg", "[Ripristino]", "si", "[RigheIni]", "togli"});
    // The before run must find this state, as the body later replaces it with kAfter.
    Machine::Write(Live(), kBefore);
  }

  fs::path Live() const { return m_->Top() / "prefix" / "system.reg"; }

  json Run(const std::vector<std::string>& args, Outcome& o) {
    o = RunProgram(*m_, "Purgr17", args);
    // With exceptions off, bad JSON gives a discarded value, which the next line reports together
    // with the program's output.
    json doc = json::parse(o.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << Show(o);
    return doc;
  }

  std::unique_ptr<Machine> m_;
};

TEST_P(DryRunParity, TheDryRunForetellsTheRemoval) {
  const Row& row = GetParam();
  // This run comes ahead of the files written below, so that the after run finds them new.
  ASSERT_EQ(RunProgram(*m_, "sveltix", {"--before", "Paint 3"}).status, 0);
  Machine::Write(m_->C("APP/PAINT.EXE"), Bytes(3000, 'p'));
  Machine::Write(m_->C("PROGRAMS/Paint/BIN/P.DLL"), Bytes(500, 'd'));
  Machine::Write(m_->C("PROGRAMS/Paint/README.TXT"), Bytes(40, 'r'));
  Machine::Write(m_->C("WINDOWS/WIN.INI"), Crlf({"[windows]", "run=", "paint=1"}));
  Machine::Write(Live(), kAfter);
  if (row.install) row.install(*m_);
  const Outcome after = RunProgram(*m_, "sveltix", {"--after"});
  ASSERT_EQ(after.status, 0) << Show(after);
  // Mounted before either removal command, so both meet the same limited space.
  if (row.needsSmallDiskette) {
    std::string reason;
    if (!m_->MountFullSizeDiskette(reason)) GTEST_SKIP() << reason;
  }
  if (row.meanwhile) row.meanwhile(*m_);

  Outcome dryRun, removal;
  // The dry run has to go first, since the removal changes the disk that both must describe. Exit
  // statuses are not checked here, because some rows stop the removal.
  const json dry = Run({"--dry-run", "1", "--json"}, dryRun);
  const json done = Run({"--remove", "1", "--yes", "--json"}, removal);
  // Object fields compare whatever their order, but the elements of arrays must also come in the
  // same order.
  EXPECT_EQ(Foretold(dry), Done(done)) << "dry run:\n" << dryRun.out << "\nremoval:\n" << removal.out;
}

const Row kRows[] = {
    {"NothingInTheWay"},
    {"LiveRegistryFileMissing", {}, [](Machine& m) { fs::remove(m.Top() / "prefix" / "system.reg"); }},
    {"LiveRegistryFileUnreadable", {},
     [](Machine& m) {
       const fs::path live = m.Top() / "prefix" / "system.reg";
       // A directory in the file's place cannot be read as a file even by root, whom permission
       // bits would not stop.
       fs::remove(live);
       fs::create_directory(live);
     }},
    {"LiveRegistryFileDoesNotParse", {},
     [](Machine& m) { Machine::Write(m.Top() / "prefix" / "system.reg", "not a registry file\n"); }},
    {"LiveRegistryFileOfAnotherRoot", {},
     [](Machine& m) {
       // The header is well formed but names the User root instead of Machine.
       Machine::Write(m.Top() / "prefix" / "system.reg",
                      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21\n\n");
     }},
    {"RegistryValueChangedSince", {},
     [](Machine& m) {
       std::string live = kAfter;
       // The text replaced is 14 characters long, "dword:" and eight digits, so Runs goes from 2
       // to 3 and the rest stays as installed.
       live.replace(live.find("dword:00000002"), 14, "dword:00000003");
       Machine::Write(m.Top() / "prefix" / "system.reg", live);
     }},
    {"PathTooLong",
     [](Machine& m) {
       Machine::Write(m.C("PROGRAMS/Paint/" + std::string(200, 'D') + "/" + std::string(60, 'n') + ".TXT"),
                      "long");
     }},
    {"FolderHoldingTheUsersFile", {},
     [](Machine& m) { Machine::Write(m.C("PROGRAMS/Paint/MINE.TXT"), "the user's own"); }},
    {"IniLineChangedSince", {},
     [](Machine& m) { Machine::Write(m.C("WINDOWS/WIN.INI"), Crlf({"[windows]", "run=", "paint=2"})); }},
    {"RecordLineRefused", {},
     [](Machine& m) {
       // Write replaces the file, so the old record is read back and the line, which climbs out
       // with "..", is put after it.
       Machine::Write(m.C("SAVE/APP.003"), Machine::Read(m.C("SAVE/APP.003")) + "..\\WINDOWS\\WIN.INI\r\n");
     }},
    {"DisketteFullPartWay",
     [](Machine& m) {
       // Either file fits on the 1440 KiB diskette alone, but the two need 1800 KiB, so space runs
       // out during the moves.
       Machine::Write(m.C("APP/BIG1.DAT"), Bytes(900 * 1024, 'x'));
       Machine::Write(m.C("APP/BIG2.DAT"), Bytes(900 * 1024, 'y'));
     },
     {}, true},
};

// The row names become parts of test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EachWayARemovalLeavesOrStops, DryRunParity, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& p) { return std::string(p.param.name); });

}  // namespace
