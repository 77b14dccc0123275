// The whole road by commands, without a terminal: sveltix --before, an
// installer played by the test (a file in a watched directory, a folder tree,
// a line added to WIN.INI), sveltix --after, Purgr17 --list, --show and
// --dry-run with their JSON parsed, --remove to A:; the screen eraser reads
// the very records the commands wrote; Wine's registry files watched, by
// commands; each result's text lines and JSON giving the same fields; and
// each exit status once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/manifest.h"
#include "formats/registry.h"
#include "platform/dos.h"
#include "platform/lock.h"
#include "tests/e2e/both_machine.h"
#include "tests/e2e/run_program.h"
#include "tests/support/lock_holder.h"
#include "tests/support/test_mount.h"


namespace {

using namespace std::chrono_literals;
using eraser_e2e::Crlf;
using eraser_e2e::Disk;
using eraser_e2e::EntryLine;
using eraser_e2e::FileLine;
using eraser_e2e::Machine;
using eraser_e2e::Msg;
using eraser_e2e::Bytes;
using eraser_e2e::CommandMachine;
using eraser_e2e::Outcome;
using eraser_e2e::RunProgram;
using eraser_e2e::Show;
using nlohmann::json;
namespace fs = std::filesystem;

// Both programs in C:\PROG; watched: C:\APP (stem APP), WIN.INI and the tree
// C:\PROGRAMS (stem PROGF); A: an empty directory; nothing recorded yet.
class CommandRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = CommandMachine({});
  }

  // The installer: a file in the watched directory, a folder tree with two
  // files, a line added to WIN.INI.
  void Install() {
    Machine::Write(m_->C("APP/PAINT.EXE"), Bytes(3000, 'p'));
    Machine::Write(m_->C("PROGRAMS/Paint/BIN/P.DLL"), Bytes(500, 'd'));
    Machine::Write(m_->C("PROGRAMS/Paint/README.TXT"), Bytes(40, 'r'));
    Machine::Write(m_->C("WINDOWS/WIN.INI"), Crlf({"[windows]", "run=", "paint=1"}));
  }

  Outcome Sveltix(const std::vector<std::string>& args) { return RunProgram(*m_, "sveltix", args); }
  Outcome Eraser(const std::vector<std::string>& args) { return RunProgram(*m_, "Purgr17", args); }

  static json Parse(const Outcome& o) {
    json doc = json::parse(o.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << Show(o);
    return doc;
  }

  std::unique_ptr<Machine> m_;
};

TEST_F(CommandRoad, BeforeInstallAfterListShowDryRunRemoveAndTheScreenReadsTheSameRecords) {
  Outcome o = Sveltix({"--before", "Paint 3"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out, "1\tPaint 3\n");
  // The steps on standard error, in the configuration's language; the save
  // directory was made, its first use taken as "go on".
  EXPECT_NE(o.err.find(Msg(54) + "C:\\SAVE\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(Msg(18) + " C:\\PROGRAMS...\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("  2 entries\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(Msg(76) + "\n"), std::string::npos) << o.err;

  Install();
  o = Sveltix({"--after"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out, "1\tPaint 3\n");
  EXPECT_EQ(Machine::Read(m_->C("SAVE/NOMEINST.DAT")), "1 Paint 3\r\n");

  o = Eraser({"--list"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out, "1\tPaint 3\t3\t3540\n");

  o = Eraser({"--show", "1", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  const json show = Parse(o);
  EXPECT_EQ(show["base"], 1);
  EXPECT_EQ(show["name"], "Paint 3");
  EXPECT_EQ(show["total_bytes"], 3540);
  struct Expected {
    const char* dos;
    std::string host;
    int size;
  };
  const Expected files[] = {{"C:\\APP\\PAINT.EXE", "APP/PAINT.EXE", 3000},
                            {"C:\\PROGRAMS\\Paint\\BIN\\P.DLL", "PROGRAMS/Paint/BIN/P.DLL", 500},
                            {"C:\\PROGRAMS\\Paint\\README.TXT", "PROGRAMS/Paint/README.TXT", 40}};
  ASSERT_EQ(show["files"].size(), 3u) << o.out;
  for (std::size_t i = 0; i < 3; ++i) {
    const json& f = show["files"][i];
    EXPECT_EQ(f["path"], files[i].dos);
    EXPECT_EQ(f["host_path"], m_->C(files[i].host).string());
    EXPECT_EQ(f["size"], files[i].size);
    EXPECT_EQ(f["state"], "present");
  }
  ASSERT_EQ(show["folders"].size(), 2u) << o.out;
  EXPECT_EQ(show["folders"][0]["path"], "C:\\PROGRAMS\\Paint");
  EXPECT_EQ(show["folders"][1]["path"], "C:\\PROGRAMS\\Paint\\BIN");
  ASSERT_EQ(show["ini_copies"].size(), 2u) << o.out;
  EXPECT_EQ(show["ini_copies"][0]["path"], "C:\\SAVE\\WIN.001");
  EXPECT_EQ(show["ini_copies"][1]["path"], "C:\\SAVE\\WIN.003");

  // The screen eraser offers the same installation with the same files.
  {
    auto p = m_->Start("Purgr17");
    ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("1 Paint 3")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
    // The list is scrolled line by line until each line has been seen.
    auto scrollTo = [&](const std::string& line) {
      for (int down = 0; down < 20; ++down) {
        if (p->WaitFor(line, 300ms)) return true;
        p->SendKey(e2e::Pty::kDown);
      }
      return false;
    };
    EXPECT_TRUE(scrollTo(FileLine("C:\\APP\\PAINT.EXE", 3000))) << p->ScreenText();
    EXPECT_TRUE(scrollTo("C:\\PROGRAMS\\Paint\\BIN [new] 1 file, 500 bytes")) << p->ScreenText();
    EXPECT_TRUE(scrollTo(EntryLine("P.DLL", 500))) << p->ScreenText();
    EXPECT_TRUE(scrollTo("TOT:       3.540 bytes.")) << p->ScreenText();
    p->SendText("k");
    ASSERT_TRUE(p->WaitFor(Msg(41))) << p->ScreenText();
    p->SendText("q");
    ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(p->WaitExit(), 0);
  }

  const auto disk = Disk(m_->Top());
  o = Eraser({"--dry-run", "1", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  const json dry = Parse(o);
  EXPECT_EQ(dry["done"], false);
  EXPECT_EQ(dry["total_bytes"], 3540);
  EXPECT_EQ(dry["diskettes"], 1);
  EXPECT_EQ(dry["index_line_dropped"], true);
  ASSERT_EQ(dry["moves"].size(), 5u) << o.out;
  EXPECT_EQ(dry["moves"][1]["target_path"], "A:\\INST001\\PROGF\\Paint\\BIN\\P.DLL");
  EXPECT_EQ(dry["moves"][1]["target_host_path"],
            (m_->A() / "INST001/PROGF/Paint/BIN/P.DLL").string());
  EXPECT_EQ(dry["folders_removed"].size(), 2u);
  EXPECT_EQ(Disk(m_->Top()), disk) << "a dry run changed the disk";

  o = Eraser({"--remove", "1", "--yes"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_NE(o.out.find("moved\t3000\tC:\\APP\\PAINT.EXE\tA:\\PAINT.EXE\n"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("index\tdropped\n"), std::string::npos) << o.out;
  EXPECT_EQ(Machine::Read(m_->A("PAINT.EXE")), Bytes(3000, 'p'));
  EXPECT_EQ(Machine::Read(m_->A("INST001/PROGF/Paint/BIN/P.DLL")), Bytes(500, 'd'));
  EXPECT_FALSE(fs::exists(m_->C("APP/PAINT.EXE")));
  EXPECT_FALSE(fs::exists(m_->C("PROGRAMS/Paint")));
  EXPECT_TRUE(fs::exists(m_->C("PROGRAMS/Other/KEEP.TXT")));
  EXPECT_TRUE(fs::exists(m_->C("APP/OLD.EXE")));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));

  // The screen eraser sees the index gone too.
  auto p = m_->Start("Purgr17");
  ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_TRUE(p->WaitFor(Msg(47))) << p->ScreenText();
}

// A tree's new link and pipe by command: the dry run names the link it
// removes, the removal removes the link itself (what it leads to stays) and
// leaves the pipe recorded, with the installation in the index.
TEST_F(CommandRoad, ALinkIsRemovedItselfAndAPipeStaysRecorded) {
  ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
  Install();
  fs::create_symlink("../Other/KEEP.TXT", m_->C("PROGRAMS/Paint/KEEP.LNK"));
  ASSERT_EQ(mkfifo(m_->C("PROGRAMS/Paint/PIPE").c_str(), 0644), 0);
  ASSERT_EQ(Sveltix({"--after"}).status, 0);

  Outcome o = Eraser({"--dry-run", "1", "--json"});
  ASSERT_EQ(o.status, 1) << Show(o);
  const json dry = Parse(o);
  ASSERT_EQ(dry["links_removed"].size(), 1u) << o.out;
  EXPECT_EQ(dry["links_removed"][0]["path"], "C:\\PROGRAMS\\Paint\\KEEP.LNK");
  ASSERT_EQ(dry["left"].size(), 1u) << o.out;
  EXPECT_EQ(dry["left"][0]["kind"], "other");

  o = Eraser({"--remove", "1", "--yes"});
  ASSERT_EQ(o.status, 1) << Show(o);
  EXPECT_NE(o.out.find("link-removed\t17\tC:\\PROGRAMS\\Paint\\KEEP.LNK\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("left\t0\tC:\\PROGRAMS\\Paint\\PIPE\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("index\tkept\n"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::is_symlink(m_->C("PROGRAMS/Paint/KEEP.LNK")));
  EXPECT_EQ(Machine::Read(m_->C("PROGRAMS/Other/KEEP.TXT")), "there before");
  EXPECT_TRUE(fs::is_fifo(m_->C("PROGRAMS/Paint/PIPE")));
  EXPECT_FALSE(fs::exists(m_->C("PROGRAMS/Paint/README.TXT")));
}

// With a manifest ([Ripristino] si) and the INI lines taken out ([RigheIni]
// togli): the removal by command is put back by command, whole, and the screen
// eraser offers the installation again.
TEST_F(CommandRoad, RemovalWithItsManifestIsPutBackByCommand) {
  Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                 Machine::Read(m_->C("PROG/UNINSTAL.INI")) +
                     Crlf({"", "[Ripristino]", "si", "[RigheIni]", "togli"}));
  ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
  Install();
  ASSERT_EQ(Sveltix({"--after"}).status, 0);
  const std::string installedIni = Machine::Read(m_->C("WINDOWS/WIN.INI"));

  Outcome o = Eraser({"--show", "1", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  const json show = Parse(o);
  ASSERT_EQ(show["ini_lines"].size(), 1u) << o.out;
  EXPECT_EQ(show["ini_lines"][0]["file_path"], "C:\\WINDOWS\\WIN.ini");
  EXPECT_EQ(show["ini_lines"][0]["section"], "windows");
  EXPECT_EQ(show["ini_lines"][0]["text"], "paint=1");

  o = Eraser({"--dry-run", "1", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  const json dry = Parse(o);
  EXPECT_EQ(dry["moves"][0]["target_path"], "A:\\INST001\\APP\\PAINT.EXE");
  EXPECT_EQ(dry["ini_lines_to_take_out"].size(), 1u);

  o = Eraser({"--remove", "1", "--yes", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(Parse(o)["ini_lines_taken_out"], 1);
  EXPECT_TRUE(fs::exists(m_->A("INST001/MANIFEST.DAT")));
  EXPECT_FALSE(fs::exists(m_->C("APP/PAINT.EXE")));
  EXPECT_EQ(Machine::Read(m_->C("WINDOWS/WIN.INI")), Crlf({"[windows]", "run="}));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));

  o = Eraser({"--put-back", "Paint 3", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  const json back = Parse(o);
  EXPECT_EQ(back["base"], 1);
  EXPECT_EQ(back["done"], true);
  EXPECT_EQ(back["ini_lines_back"], 1);
  EXPECT_EQ(back["left"].size(), 0u);
  EXPECT_EQ(Machine::Read(m_->C("APP/PAINT.EXE")), Bytes(3000, 'p'));
  EXPECT_EQ(Machine::Read(m_->C("PROGRAMS/Paint/BIN/P.DLL")), Bytes(500, 'd'));
  EXPECT_EQ(Machine::Read(m_->C("WINDOWS/WIN.INI")), installedIni);
  EXPECT_EQ(Machine::Read(m_->C("SAVE/NOMEINST.DAT")), "1 Paint 3\r\n");
  EXPECT_FALSE(fs::exists(m_->A("INST001")));

  // Nothing is left to put back: wrong use.
  o = Eraser({"--put-back", "1"});
  EXPECT_EQ(o.status, 2) << Show(o);

  // The screen eraser offers the installation again, with its files.
  auto p = m_->Start("Purgr17");
  ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("1 Paint 3")) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_TRUE(p->WaitFor(FileLine("C:\\APP\\PAINT.EXE", 3000))) << p->ScreenText();
}

// A manifest line that names a place the settings do not watch (edited on
// the diskette, its CRC-32 made to fit) is refused with its line and
// reason; nothing is written there, the rest comes back, and the result
// says that not everything did.
TEST_F(CommandRoad, APutBackRefusesALineForAPlaceThatIsNotWatched) {
  Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                 Machine::Read(m_->C("PROG/UNINSTAL.INI")) +
                     Crlf({"", "[Ripristino]", "si", "[RigheIni]", "togli"}));
  Machine::Write(m_->C("AUTOEXEC.BAT"), Crlf({"@echo off"}));
  ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
  Install();
  ASSERT_EQ(Sveltix({"--after"}).status, 0);
  Outcome o = Eraser({"--remove", "1", "--yes"});
  ASSERT_EQ(o.status, 0) << Show(o);

  const std::string evil = "MZ evil";
  Machine::Write(m_->A("INST001/EVIL.EXE"), evil);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(common::Crc32(evil)));
  const std::vector<std::string> lines{
      "F 7 " + std::string(crc) + " 21:C:\\PROGRAMSX\\EVIL.EXE 19:A:\\INST001\\EVIL.EXE",
      "I 15:C:\\AUTOEXEC.BAT 0: 0 0 8:evil.exe"};
  const fs::path manifest = m_->A("INST001/MANIFEST.DAT");
  Machine::Write(manifest, Machine::Read(manifest) + Crlf(lines));

  o = Eraser({"--put-back", "1", "--json"});
  EXPECT_EQ(o.status, 1) << Show(o);
  const json back = Parse(o);
  ASSERT_EQ(back["refused_lines"].size(), 2u) << o.out;
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back["refused_lines"][i]["text"], lines[i]);
    EXPECT_EQ(back["refused_lines"][i]["reason"], "path outside the places the settings watch");
  }
  EXPECT_EQ(back["done"], false);
  EXPECT_NE(o.err.find("refused lines: 2"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(m_->C("PROGRAMSX")));
  EXPECT_EQ(Machine::Read(m_->C("AUTOEXEC.BAT")), Crlf({"@echo off"}));
  EXPECT_EQ(Machine::Read(m_->C("APP/PAINT.EXE")), Bytes(3000, 'p'));
  EXPECT_EQ(Machine::Read(m_->A("INST001/EVIL.EXE")), evil);
}

// With the prefix's system.reg watched ([Registro]) and the removal kept on A:
// ([Ripristino] si): the installer adds a key, a value to a key that was there
// and changes a value there; the commands report each, take them out of the
// live file and put them back.
TEST_F(CommandRoad, RegistryShownTakenOutAndPutBackByCommands) {
  const std::string head =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
  const std::string vendor = "[Software\\\\Vendor] 1700000000\n#time=1d0000000000000\n";
  const std::string before = head + vendor + "\"Shared\"=\"1\"\n";
  const std::string after = head +
                            "[Software\\\\Paint] 1700000100\n\"Path\"=\"C:\\\\Paint\"\n"
                            "\"Runs\"=dword:00000002\n\n" +
                            vendor + "\"Added\"=\"yes\"\n\"Shared\"=\"2\"\n";
  const fs::path live = m_->Top() / "prefix" / "system.reg";
  Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                 Machine::Read(m_->C("PROG/UNINSTAL.INI")) +
                     Crlf({"", "[Registro]", "SYSREG=system.reg", "[Ripristino]", "si"}));
  Machine::Write(live, before);
  ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
  Install();
  Machine::Write(live, after);
  ASSERT_EQ(Sveltix({"--after"}).status, 0);

  // The added key with its values, the added value, the changed value with
  // its before value; the result file by both its paths.
  auto expectChanges = [](const json& reg) {
    ASSERT_EQ(reg["keys"].size(), 1u) << reg;
    const json& key = reg["keys"][0];
    EXPECT_EQ(key["path"], "HKEY_LOCAL_MACHINE\\Software\\Paint");
    EXPECT_EQ(key["value_count"], 2);
    ASSERT_EQ(key["values"].size(), 2u) << reg;
    EXPECT_EQ(key["values"][0]["name"], "Path");
    EXPECT_EQ(key["values"][0]["data"], "\"C:\\\\Paint\"");
    EXPECT_EQ(key["values"][1]["type"], 4);
    EXPECT_EQ(key["values"][1]["data"], "dword:00000002");
    ASSERT_EQ(reg["values"].size(), 1u) << reg;
    EXPECT_EQ(reg["values"][0]["key"], "HKEY_LOCAL_MACHINE\\Software\\Vendor");
    EXPECT_EQ(reg["values"][0]["name"], "Added");
    EXPECT_EQ(reg["values"][0]["data"], "\"yes\"");
    ASSERT_EQ(reg["changed"].size(), 1u) << reg;
    EXPECT_EQ(reg["changed"][0]["key"], "HKEY_LOCAL_MACHINE\\Software\\Vendor");
    EXPECT_EQ(reg["changed"][0]["name"], "Shared");
    EXPECT_EQ(reg["changed"][0]["data"], "\"2\"");
    EXPECT_EQ(reg["changed"][0]["before_type"], 1);
    EXPECT_EQ(reg["changed"][0]["before_data"], "\"1\"");
  };
  Outcome o = Eraser({"--show", "1", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  const json shown = Parse(o)["registry"];
  ASSERT_EQ(shown.size(), 1u) << o.out;
  EXPECT_EQ(shown[0]["file"], "system.reg");
  EXPECT_EQ(shown[0]["file_host_path"], live.string());
  EXPECT_EQ(shown[0]["result_path"], "C:\\SAVE\\SYSREG.003");
  EXPECT_EQ(shown[0]["result_host_path"], m_->C("SAVE/SYSREG.003").string());
  EXPECT_EQ(shown[0]["root"], "HKEY_LOCAL_MACHINE");
  EXPECT_TRUE(shown[0]["fault"].is_null());
  expectChanges(shown[0]);
  o = Eraser({"--show", "1"});
  EXPECT_NE(o.out.find("registry-changed\tHKEY_LOCAL_MACHINE\\Software\\Vendor\tShared\t\"2\"\t\"1\"\n"),
            std::string::npos)
      << Show(o);

  // The result is one of the records that move with the manifest.
  auto movesResult = [&](const json& moves) {
    return std::any_of(moves.begin(), moves.end(), [&](const json& m) {
      return m["kind"] == "record" && m["path"] == "C:\\SAVE\\SYSREG.003" &&
             m["target_path"] == "A:\\INST001\\SYSREG.003";
    });
  };
  const auto disk = Disk(m_->Top());
  o = Eraser({"--dry-run", "1", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_TRUE(movesResult(Parse(o)["moves"])) << o.out;
  const json dry = Parse(o)["registry"];
  ASSERT_EQ(dry.size(), 1u) << o.out;
  EXPECT_EQ(dry[0]["target_path"], "A:\\INST001\\SYSREG.REG");
  expectChanges(dry[0]);
  EXPECT_EQ(Disk(m_->Top()), disk) << "a dry run changed the disk";

  o = Eraser({"--remove", "1", "--yes", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_TRUE(movesResult(Parse(o)["moved"])) << o.out;
  const json removed = Parse(o)["registry"];
  ASSERT_EQ(removed.size(), 1u) << o.out;
  EXPECT_EQ(removed[0]["outcome"], "taken");
  EXPECT_EQ(removed[0]["result_kept"], false);
  EXPECT_EQ(removed[0]["target_host_path"], m_->A("INST001/SYSREG.REG").string());
  expectChanges(removed[0]);
  EXPECT_EQ(removed[0]["changed_since"].size(), 0u);
  EXPECT_EQ(Machine::Read(live), before) << "every other line as it was";
  EXPECT_TRUE(fs::exists(m_->A("INST001/SYSREG.REG")));

  o = Eraser({"--put-back", "1", "--json"});
  ASSERT_EQ(o.status, 0) << Show(o);
  const json back = Parse(o);
  ASSERT_EQ(back["registry_back"].size(), 1u) << o.out;
  EXPECT_EQ(back["registry_back"][0]["file"], "system.reg");
  EXPECT_EQ(back["registry_back"][0]["from_path"], "A:\\INST001\\SYSREG.REG");
  EXPECT_EQ(back["registry_left"].size(), 0u);
  common::RegistryFile want, got;
  ASSERT_FALSE(common::ParseRegistry(after, want));
  ASSERT_FALSE(common::ParseRegistry(Machine::Read(live), got)) << Machine::Read(live);
  EXPECT_TRUE(common::CompareRegistry(want, got, {}).empty()) << Machine::Read(live);
  EXPECT_TRUE(common::CompareRegistry(got, want, {}).empty()) << Machine::Read(live);
  EXPECT_FALSE(fs::exists(m_->A("INST001")));
}

// An index line or a TEMP.DAT whose number is not an installation's base
// (1, 4, 7, ...) would make a program take another installation's records:
// both programs refuse it by name and touch nothing.
TEST_F(CommandRoad, NumbersThatAreNoBaseNumberAreRefused) {
  ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
  Install();
  ASSERT_EQ(Sveltix({"--after"}).status, 0);
  const std::string index = Machine::Read(m_->C("SAVE/NOMEINST.DAT"));
  Machine::Write(m_->C("SAVE/NOMEINST.DAT"), index + "2 Bogus\r\n");
  const auto disk = Disk(m_->Top());

  Outcome o = Eraser({"--list", "--json"});
  EXPECT_EQ(o.status, 1) << Show(o);  // a line refused
  const json listed = Parse(o);
  ASSERT_EQ(listed["installations"].size(), 1u) << o.out;
  EXPECT_EQ(listed["installations"][0]["base"], 1);
  EXPECT_EQ(listed["refused_lines"], json::array({"2 Bogus"}));
  o = Eraser({"--remove", "2", "--yes"});
  EXPECT_EQ(o.status, 2) << Show(o);
  // The snapshot program does not number a new installation after it.
  o = Sveltix({"--before", "Next"});
  EXPECT_EQ(o.status, 3) << Show(o);
  EXPECT_NE(o.err.find("Invalid index NOMEINST.DAT"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("\"2 Bogus\""), std::string::npos) << o.err;
  EXPECT_EQ(Disk(m_->Top()), disk);

  // Leading zeros are the same number to both programs.
  Machine::Write(m_->C("SAVE/NOMEINST.DAT"), "0001 Paint 3\r\n");
  o = Eraser({"--list"});
  EXPECT_EQ(o.out, "1\tPaint 3\t3\t3540\n") << Show(o);

  // A pending run whose TEMP.DAT names base 2: the after run says why it
  // cannot be done, and --before starts afresh over it.
  Machine::Write(m_->C("SAVE/NOMEINST.DAT"), index);
  ASSERT_EQ(Sveltix({"--before", "Pending"}).status, 0);
  Machine::Write(m_->C("SAVE/TEMP.DAT"), "Pending\r\n2\r\n");
  o = Sveltix({"--after"});
  EXPECT_EQ(o.status, 3) << Show(o);
  EXPECT_NE(o.err.find("TEMP.DAT is damaged: \"2\" is not an installation number"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(Machine::Read(m_->C("SAVE/NOMEINST.DAT")), index);
  o = Sveltix({"--before", "Fresh"});
  EXPECT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out, "4\tFresh\n");
}

// A diskette that cannot take the removal stops it with status 5 and a line
// that says why, before anything leaves its place: a write-protected one
// (with the manifest, whose folder comes first; without it, with the tree's
// folders first), and one that holds another installation's removal.
TEST_F(CommandRoad, DisketteThatCannotTakeTheRemovalIsNamed) {
  const std::string config = Machine::Read(m_->C("PROG/UNINSTAL.INI"));
  const struct {
    const char* what;
    bool manifest;
    bool flatFileGone;  // the tree's folders are the first made on A:
  } cases[] = {{"with a manifest", true, false},
               {"without a manifest", false, false},
               {"without a manifest, a tree first", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_->C("SAVE"));
    fs::remove_all(m_->C("PROGRAMS/Paint"));
    Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                   c.manifest ? config + Crlf({"", "[Ripristino]", "si"}) : config);
    ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
    Install();
    ASSERT_EQ(Sveltix({"--after"}).status, 0);
    if (c.flatFileGone) fs::remove(m_->C("APP/PAINT.EXE"));
    auto mount = test::TestMount::ReadOnlyBind(m_->A());
    if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
    const auto disk = Disk(m_->Top());
    const Outcome o = Eraser({"--remove", "1", "--yes", "--json"});
    EXPECT_EQ(o.status, 5) << Show(o);
    const json stopped = Parse(o);
    EXPECT_EQ(stopped["stopped"], true);
    EXPECT_EQ(stopped["failure"], 150);  // write-protected
    EXPECT_EQ(stopped["moved"].size(), 0u);
    EXPECT_NE(o.err.find("err150"), std::string::npos) << o.err;
    EXPECT_EQ(Disk(m_->Top()), disk);
  }

  // A:\INST001 holds the removal of the first installation 1; the next
  // installation, numbered 1 again, cannot be removed onto it.
  Machine::Write(m_->C("PROG/UNINSTAL.INI"), config + Crlf({"", "[Ripristino]", "si"}));
  ASSERT_EQ(Eraser({"--remove", "1", "--yes"}).status, 0);
  ASSERT_EQ(Sveltix({"--before", "Other"}).status, 0);
  Machine::Write(m_->C("APP/OTHER.EXE"), "other");
  ASSERT_EQ(Sveltix({"--after"}).status, 0);
  const auto disk = Disk(m_->Top());
  const Outcome o = Eraser({"--remove", "1", "--yes", "--json"});
  EXPECT_EQ(o.status, 5) << Show(o);
  const json refused = Parse(o);
  EXPECT_EQ(refused["stopped"], true);
  EXPECT_EQ(refused["failure"], 254);  // A: holds that folder already
  EXPECT_NE(o.err.find(Msg(89) + "\nA:\\INST001"), std::string::npos) << o.err;
  EXPECT_EQ(Disk(m_->Top()), disk);
}

// A host name that is not UTF-8 has no JSON text: its host path is null
// and its bytes are given in hex; a UTF-8 name is given as it stands.
TEST_F(CommandRoad, HostPathsThatAreNotUtf8AreGivenAsTheirBytes) {
  ASSERT_EQ(Sveltix({"--before", "Names"}).status, 0);
  const std::string latin1 = "caf\xe9.exe", utf8 = "caf\xc3\xa9.txt";
  Machine::Write(m_->C("APP/" + latin1), "latin-1");
  Machine::Write(m_->C("APP/" + utf8), "utf-8");
  ASSERT_EQ(Sveltix({"--after"}).status, 0);
  const auto hex = [](const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof two, "%02x", c);
      out += two;
    }
    return out;
  };
  for (const char* command : {"--show", "--dry-run"}) {
    SCOPED_TRACE(command);
    const Outcome o = Eraser({command, "1", "--json"});
    ASSERT_EQ(o.status, 0) << Show(o);
    const json doc = Parse(o);
    const json& files = doc[std::string(command) == "--show" ? "files" : "moves"];
    ASSERT_EQ(files.size(), 2u) << o.out;
    int seen = 0;
    for (const json& f : files) {
      ASSERT_TRUE(f.contains("host_path")) << f;
      if (f["host_path"].is_null()) {
        EXPECT_EQ(f["host_path_bytes"], hex(m_->C("APP/" + latin1).string())) << f;
        ++seen;
      } else {
        EXPECT_EQ(f["host_path"], m_->C("APP/" + utf8).string()) << f;
        EXPECT_FALSE(f.contains("host_path_bytes")) << f;
        seen += 10;
      }
      EXPECT_EQ(f.dump().find("\\ufffd"), std::string::npos) << f;
      EXPECT_EQ(f.dump().find("\xef\xbf\xbd"), std::string::npos) << f;
    }
    EXPECT_EQ(seen, 11) << o.out;
  }
}

// The application changed a value of its key at its first start and other
// software put a key below it: the removal by command takes the value all
// the same, keeps the other key with the keys above it, names both, waits
// for no key, and goes on to the end.
TEST_F(CommandRoad, RegistryChangedSinceAndKeptByOthersAreNamedAndTheRemovalGoesOn) {
  const std::string head =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
  const std::string vendor = "[Software\\\\Vendor] 1700000000\n\"Shared\"=\"1\"\n";
  const std::string paint = "[Software\\\\Paint] 1700000100\n\"Path\"=\"C:\\\\Paint\"\n";
  const fs::path live = m_->Top() / "prefix" / "system.reg";
  Machine::Write(m_->C("PROG/UNINSTAL.INI"), Machine::Read(m_->C("PROG/UNINSTAL.INI")) +
                                                 Crlf({"", "[Registro]", "SYSREG=system.reg"}));
  Machine::Write(live, head + vendor);
  ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
  Install();
  Machine::Write(live, head + paint + "\"Runs\"=dword:00000001\n\n" + vendor);
  ASSERT_EQ(Sveltix({"--after"}).status, 0);
  Machine::Write(live, head + paint + "\"Runs\"=dword:00000002\n\n" +
                           "[Software\\\\Paint\\\\Plugins\\\\Other] 1700000200\n\"x\"=\"1\"\n\n" +
                           vendor);
  const auto resultSize = std::to_string(fs::file_size(m_->C("SAVE/SYSREG.003")));

  // The dry run foretells both, and so reports as the removal will.
  Outcome o = Eraser({"--dry-run", "1", "--json"});
  ASSERT_EQ(o.status, 1) << Show(o);
  const json registry = Parse(o)["registry"];
  ASSERT_EQ(registry.size(), 1u) << o.out;
  EXPECT_EQ(registry[0]["changed_since"], json::array({"HKEY_LOCAL_MACHINE\\Software\\Paint"})) << o.out;
  EXPECT_EQ(registry[0]["kept"], json::array({"HKEY_LOCAL_MACHINE\\Software\\Paint\\Plugins\\Other"}))
      << o.out;
  const json records = Parse(o)["records_deleted"];
  EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const json& r) { return r["path"] == "C:\\SAVE\\SYSREG.003"; }))
      << o.out;

  o = Eraser({"--remove", "1", "--yes"});
  ASSERT_EQ(o.status, 1) << Show(o);
  for (const std::string& line : std::vector<std::string>{
           "registry-taken\tsystem.reg\tA:\\INST001\\SYSREG.REG\n",
        "registry-key\t2\tHKEY_LOCAL_MACHINE\\Software\\Paint\n",
        "registry-changed-since\tHKEY_LOCAL_MACHINE\\Software\\Paint\n",
        "registry-kept\tHKEY_LOCAL_MACHINE\\Software\\Paint\\Plugins\\Other\n",
        "record-deleted\t" + resultSize + "\tC:\\SAVE\\SYSREG.003\n",
        "moved\t3000\tC:\\APP\\PAINT.EXE\tA:\\PAINT.EXE\n", "index\tdropped\n"})
    EXPECT_NE(o.out.find(line), std::string::npos) << line << Show(o);
  EXPECT_EQ(Machine::Read(live), head + "[Software\\\\Paint] 1700000100\n\n" +
                                     "[Software\\\\Paint\\\\Plugins\\\\Other] 1700000200\n\"x\"=\"1\"\n\n" +
                                     vendor);
  EXPECT_FALSE(fs::exists(m_->C("SAVE/SYSREG.003")));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));
  EXPECT_TRUE(fs::exists(m_->A("INST001/SYSREG.REG")));
}

// ---- Text and JSON of one result ----

// A text result's lines, split at their tabs.
std::vector<std::vector<std::string>> TextLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    lines.push_back(fields);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string Tabbed(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& f : fields) text += (text.empty() ? "" : "\t") + f;
  return text;
}

std::string Str(const json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// One member of a JSON result and the text lines of one kind word that give
// it: the fields after the word, as the member's value gives them.
struct TextField {
  std::string member;
  std::string word;
  std::function<std::vector<std::string>(const json&)> lines;
};

// An item's line: size ("-" for none), path, target when it has one, state
// when it is not "present".
std::function<std::vector<std::string>(const json&)> Items(std::function<bool(const json&)> pick =
                                                               [](const json&) { return true; }) {
  return [pick](const json& items) {
    std::vector<std::string> lines;
    for (const json& i : items) {
      if (!pick(i)) continue;
      std::vector<std::string> f{i["size"].is_null() ? "-" : Str(i["size"]), Str(i["path"])};
      if (i.contains("target_path")) f.push_back(Str(i["target_path"]));
      if (i["state"] != "present") f.push_back(Str(i["state"]));
      if (i.contains("why")) f.push_back(Str(i["why"]));
      lines.push_back(Tabbed(f));
    }
    return lines;
  };
}

auto KindIs(const char* kind) {
  return [kind](const json& i) { return i["kind"] == kind; };
}

std::function<std::vector<std::string>(const json&)> Scalar(
    std::function<std::string(const json&)> text = Str) {
  return [text](const json& value) { return std::vector<std::string>{text(value)}; };
}

std::function<std::vector<std::string>(const json&)> IniLines(bool header) {
  return [header](const json& lines) {
    std::vector<std::string> out;
    for (const json& l : lines)
      if (l["header"] == header)
        out.push_back(Tabbed({Str(l["file_path"]), "[" + Str(l["section"]) + "]", Str(l["text"])}));
    return out;
  };
}

// Every registry file's lines of one kind, from what the file's element
// gives for each.
std::function<std::vector<std::string>(const json&)> PerRegistryFile(
    std::function<std::vector<std::string>(const json&)> of) {
  return [of](const json& files) {
    std::vector<std::string> lines;
    for (const json& file : files)
      for (const std::string& line : of(file)) lines.push_back(line);
    return lines;
  };
}

std::vector<TextField> RegistryChangeFields() {
  return {
      {"registry", "registry-key", PerRegistryFile([](const json& file) {
         std::vector<std::string> lines;
         for (const json& k : file["keys"])
           lines.push_back(Tabbed({Str(k["value_count"]), Str(k["path"])}));
         return lines;
       })},
      {"registry", "registry-value", PerRegistryFile([](const json& file) {
         std::vector<std::string> lines;
         for (const json& v : file["values"])
           lines.push_back(
               Tabbed({Str(v["key"]), v["name"] == "" ? "@" : Str(v["name"]), Str(v["data"])}));
         return lines;
       })},
      {"registry", "registry-changed", PerRegistryFile([](const json& file) {
         std::vector<std::string> lines;
         for (const json& v : file["changed"])
           lines.push_back(Tabbed({Str(v["key"]), v["name"] == "" ? "@" : Str(v["name"]),
                                   Str(v["data"]), Str(v["before_data"])}));
         return lines;
       })},
  };
}

// The registry files' heading lines of one outcome: `fields` from the
// file's element.
std::function<std::vector<std::string>(const json&)> RegistryHeadings(
    std::function<bool(const json&)> pick, std::vector<std::string> fields) {
  return PerRegistryFile([pick, fields](const json& file) {
    std::vector<std::string> f;
    for (const std::string& name : fields) f.push_back(Str(file[name]));
    return pick(file) ? std::vector<std::string>{Tabbed(f)} : std::vector<std::string>{};
  });
}

// Each text line has its JSON member and each JSON member its text lines,
// with the same values; only the members named in jsonOnly have no line.
// With a head, the first line is the installation's base number and name.
void ExpectSameFields(const std::string& text, const json& doc, bool head,
                      const std::vector<TextField>& fields, const std::set<std::string>& jsonOnly) {
  auto lines = TextLines(text);
  std::set<std::string> members = jsonOnly;
  if (head) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), (std::vector<std::string>{Str(doc["base"]), Str(doc["name"])}));
    lines.erase(lines.begin());
    members.insert({"base", "name"});
  }
  std::set<std::string> words;
  for (const TextField& f : fields) {
    SCOPED_TRACE(f.member + " / " + f.word);
    members.insert(f.member);
    words.insert(f.word);
    ASSERT_TRUE(doc.contains(f.member)) << doc.dump(2);
    std::vector<std::string> given;
    for (const auto& line : lines)
      if (line.front() == f.word)
        given.push_back(Tabbed(std::vector<std::string>(line.begin() + 1, line.end())));
    EXPECT_EQ(given, f.lines(doc[f.member])) << text;
  }
  for (const auto& line : lines)
    EXPECT_EQ(words.count(line.front()), 1u) << "a line of no member: " << Tabbed(line);
  for (const auto& [member, value] : doc.items())
    EXPECT_EQ(members.count(member), 1u) << "a member of no line: " << member;
}

// One installation with something in nearly every field of every result:
// files moved, a folder removed and one kept for the pipe left in it, a
// link removed, INI lines taken out, a registry key, value and changed
// value, records moved with the manifest and one kept for what stays.
TEST_F(CommandRoad, EveryResultGivesTheSameFieldsAsTextAndAsJson) {
  const std::string head =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
  const std::string vendor = "[Software\\\\Vendor] 1700000000\n\"Shared\"=\"1\"\n";
  const fs::path live = m_->Top() / "prefix" / "system.reg";
  Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                 Machine::Read(m_->C("PROG/UNINSTAL.INI")) +
                     Crlf({"", "[Registro]", "SYSREG=system.reg", "[Ripristino]", "si",
                           "[RigheIni]", "togli"}));
  Machine::Write(live, head + vendor);
  ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
  Install();
  fs::create_symlink("../Other/KEEP.TXT", m_->C("PROGRAMS/Paint/KEEP.LNK"));
  ASSERT_EQ(mkfifo(m_->C("PROGRAMS/Paint/PIPE").c_str(), 0644), 0);
  Machine::Write(m_->C("PROGRAMS/Other/KEEP.TXT"), "changed");
  Machine::Write(live,
                 head + "[Software\\\\Paint] 1700000100\n\"\"=\"C:\\\\Paint\"\n\n" +
                     "[Software\\\\Vendor] 1700000000\n\"Added\"=\"yes\"\n\"Shared\"=\"2\"\n");
  ASSERT_EQ(Sveltix({"--after"}).status, 0);

  const auto both = [&](std::vector<std::string> args) {
    const Outcome text = Eraser(args);
    args.push_back("--json");
    const Outcome doc = Eraser(args);
    EXPECT_EQ(text.status, doc.status) << Show(text) << Show(doc);
    return std::make_pair(text, Parse(doc));
  };
  const auto registry = RegistryChangeFields();
  const auto with = [](std::vector<TextField> fields, const std::vector<TextField>& more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  };
  const auto noFault = [](const json& f) { return f["fault"].is_null(); };

  {
    SCOPED_TRACE("--list");
    const auto [text, doc] = both({"--list"});
    std::vector<std::string> rows;
    for (const json& i : doc["installations"])
      rows.push_back(
          Tabbed({Str(i["base"]), Str(i["name"]), Str(i["files"]), Str(i["total_bytes"])}));
    std::vector<std::string> given;
    for (const auto& line : TextLines(text.out)) given.push_back(Tabbed(line));
    EXPECT_EQ(given, rows);
  }
  {
    SCOPED_TRACE("--show");
    const auto [text, doc] = both({"--show", "1"});
    ExpectSameFields(
        text.out, doc, true,
        with({{"files", "file", Items()},
              {"folders", "folder", Items()},
              {"other_entries", "link", Items(KindIs("link"))},
              {"other_entries", "other", Items(KindIs("other"))},
              {"changed_files", "changed", Items()},
              {"ini_copies", "ini-copy", Items()},
              {"ini_lines", "ini-line", IniLines(false)},
              {"ini_lines", "ini-section", IniLines(true)},
              {"registry", "registry-file", RegistryHeadings(noFault, {"file", "result_path"})},
              {"total_bytes", "total", Scalar()}},
             registry),
        {"index_line", "save_dir_path", "save_dir_host_path", "records"});
  }
  const auto indexWord = [](const json& dropped) { return dropped == true ? "dropped" : "kept"; };
  // A dry run's result and a removal's give the same fields in their own
  // words; the dry run adds the INI lines it would take out, the diskettes
  // and the failure it would stop at, the removal the count of lines taken
  // out.
  const auto removalFields = [&](bool done) {
    const auto word = [done](const char* did, const char* would) { return done ? did : would; };
    const auto outcome = [](const char* o) {
      return [o](const json& f) { return f["outcome"] == o; };
    };
    const auto keys = [](const char* member) {
      return PerRegistryFile([member](const json& file) {
        std::vector<std::string> lines;
        for (const json& key : file[member]) lines.push_back(Str(key));
        return lines;
      });
    };
    std::vector<TextField> fields = {
        {done ? "moved" : "moves", word("moved", "move"), Items()},
        {"folders_removed", word("folder-removed", "remove-folder"), Items()},
        {"folders_kept", word("folder-kept", "keep-folder"), Items()},
        {"links_removed", word("link-removed", "remove-link"), Items()},
        {"records_deleted", word("record-deleted", "delete-record"), Items()},
        {"records_kept", word("record-kept", "keep-record"), Items()},
        {"ini_lines_kept", word("ini-lines-kept", "ini-lines-to-keep"), Scalar()},
        {"left", word("left", "leave"), Items()},
        {"shared_kept", word("kept-shared", "keep-shared"), Items()},
        {"shared_taken", word("taken-shared", "take-shared"), Items()},
        {"registry", word("registry-taken", "registry-take"),
         RegistryHeadings(outcome("taken"), {"file", "target_path"})},
        {"registry", "registry-nothing-left", RegistryHeadings(outcome("nothing_left"), {"file"})},
        {"registry", word("registry-left", "registry-leave"),
         RegistryHeadings(outcome("left"), {"file", "reason", "result_path"})},
        {"registry", word("registry-stopped", "registry-stop"),
         RegistryHeadings(outcome("stopped"), {"file"})},
        {"registry", "registry-changed-since", keys("changed_since")},
        {"registry", "registry-kept", keys("kept")},
        {"total_bytes", "total", Scalar()},
        {"index_line_dropped", "index", Scalar(indexWord)}};
    if (done) {
      fields.push_back({"ini_lines_taken_out", "ini-lines-taken-out", Scalar()});
    } else {
      fields.push_back({"ini_lines_to_take_out", "take-out", [](const json& lines) {
                          std::vector<std::string> out;
                          for (const json& l : lines)
                            out.push_back(Tabbed({l["header"] == true ? "ini-section" : "ini-line",
                                                  Str(l["file_path"]),
                                                  "[" + Str(l["section"]) + "]", Str(l["text"])}));
                          return out;
                        }});
      fields.push_back({"diskettes", "diskettes", Scalar()});
      fields.push_back({"failure", "stop", [](const json& failure) {
                          return failure.is_null() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{Str(failure)};
                        }});
    }
    return with(fields, registry);
  };
  {
    SCOPED_TRACE("--dry-run");
    const auto [text, doc] = both({"--dry-run", "1"});
    ExpectSameFields(text.out, doc, true, removalFields(false), {"index_line", "done", "stopped"});
  }

  // A removal and a put-back in each form: the text's removal is put back
  // by the JSON's put-back, and the other way round.
  const Outcome removedText = Eraser({"--remove", "1", "--yes"});
  const Outcome backJson = Eraser({"--put-back", "1", "--json"});
  const Outcome removedJson = Eraser({"--remove", "1", "--yes", "--json"});
  const Outcome backText = Eraser({"--put-back", "1"});
  EXPECT_EQ(removedText.status, 1) << Show(removedText);  // the pipe stays
  EXPECT_EQ(removedJson.status, 1) << Show(removedJson);
  EXPECT_EQ(backJson.status, 0) << Show(backJson);
  EXPECT_EQ(backText.status, 0) << Show(backText);
  {
    SCOPED_TRACE("--remove");
    ExpectSameFields(removedText.out, Parse(removedJson), true, removalFields(true),
                     {"index_line", "done", "stopped", "failure"});
  }
  {
    SCOPED_TRACE("--put-back");
    const auto entries = [](const char* name) {
      return [name](const json& list) {
        std::vector<std::string> lines;
        for (const json& e : list)
          lines.push_back(Tabbed({Str(e["size"]), Str(e[name]), Str(e["from_path"])}));
        return lines;
      };
    };
    ExpectSameFields(backText.out, Parse(backJson), true,
                     {{"back", "back", entries("path")},
                      {"left", "left", entries("path")},
                      {"ini_lines_back", "ini-lines-back", Scalar()},
                      {"registry_back", "registry-back", entries("file")},
                      {"registry_left", "registry-left", entries("file")},
                      {"refused_lines", "refused",
                       [](const json& list) {
                         std::vector<std::string> lines;
                         for (const json& f : list)
                           lines.push_back(Tabbed({Str(f["line"]), Str(f["text"])}));
                         return lines;
                       }}},
                     {"removed_index_line", "folder_path", "folder_host_path", "done"});
  }
}

TEST_F(CommandRoad, EachExitStatus) {
  ASSERT_EQ(Sveltix({"--before", "Paint 3"}).status, 0);
  Install();
  ASSERT_EQ(Sveltix({"--after"}).status, 0);

  // 1: an after run that finds nothing new records nothing.
  ASSERT_EQ(Sveltix({"--before", "Nothing"}).status, 0);
  Outcome o = Sveltix({"--after", "--json"});
  EXPECT_EQ(o.status, 1) << Show(o);
  const json nothing = Parse(o);
  EXPECT_EQ(nothing["recorded"], false);
  EXPECT_TRUE(nothing["base"].is_null());
  EXPECT_NE(o.err.find(Msg(60)), std::string::npos) << o.err;
  EXPECT_EQ(Machine::Read(m_->C("SAVE/NOMEINST.DAT")), "1 Paint 3\r\n");

  // 3: an after run whose pending name is gone cannot be done; --before then
  // starts a fresh run, as the screen's yes letter does.
  ASSERT_EQ(Sveltix({"--before", "Lost"}).status, 0);
  fs::remove(m_->C("SAVE/TEMP.DAT"));
  o = Sveltix({"--after"});
  EXPECT_EQ(o.status, 3) << Show(o);
  EXPECT_NE(o.err.find("sveltix --before NAME starts a fresh one"), std::string::npos) << o.err;
  o = Sveltix({"--before", "Found"});
  EXPECT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out, "4\tFound\n");
  ASSERT_EQ(Sveltix({"--after"}).status, 1);

  // 2: wrong use, told in the configuration's language (test: English).
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string told;
  } wrongUses[] = {
      {"Purgr17", {"--remove", "1"}, "add --yes to do it"},
      {"Purgr17", {"--show", "4"}, "Installation 4 is not recorded in C:\\SAVE\\NOMEINST.DAT."},
      {"Purgr17", {"--shwo", "1"}, "Unknown option: --shwo"},
      {"sveltix", {"--after"}, "No before run waits for its after run"},
  };
  const auto disk = Disk(m_->Top());
  for (const auto& c : wrongUses) {
    o = RunProgram(*m_, c.program, c.args);
    EXPECT_EQ(o.status, 2) << Show(o);
    EXPECT_NE(o.err.find(c.told), std::string::npos) << Show(o);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(Disk(m_->Top()), disk);

  // 3: a settings file that is not there is named.
  o = Eraser({"--list", "--config", (m_->Top() / "none.ini").string()});
  EXPECT_EQ(o.status, 3) << Show(o);
  EXPECT_NE(o.err.find("none.ini is not there"), std::string::npos) << o.err;
  // ... and a settings file given elsewhere is the one read and written.
  fs::copy_file(m_->C("PROG/UNINSTAL.INI"), m_->Top() / "other.ini");
  o = Eraser({"--list", "--config", (m_->Top() / "other.ini").string()});
  EXPECT_EQ(o.status, 0) << Show(o);
  EXPECT_EQ(o.out, "1\tPaint 3\t3\t3540\n");

  // 3 too: the save directory in use by another program is not waited for.
  {
    dos::SetPrefix(m_->Top() / "prefix");
    dos::DirectoryLock held;
    ASSERT_TRUE(held.Take("C:\\SAVE").ok());
    o = Eraser({"--remove", "1", "--yes"});
    EXPECT_EQ(o.status, 3) << Show(o);
    EXPECT_NE(o.err.find("The save directory C:\\SAVE is in use by another program."),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("Press a key"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::exists(m_->C("APP/PAINT.EXE")));
  }

  // 4: with the prefix's registry watched, a wineserver running on the prefix
  // (its lock held, as Debian's Wine keeps it) stops sveltix before anything.
  {
    const fs::path prefix = m_->Top() / "prefix";
    Machine::Write(prefix / "system.reg", "WINE REGISTRY Version 2\n");
    fs::copy_file(m_->C("PROG/UNINSTAL.INI"), m_->Top() / "registry.ini");
    Machine::Write(m_->Top() / "registry.ini", Machine::Read(m_->Top() / "registry.ini") +
                                                   Crlf({"", "[Registro]", "SYSREG=system.reg"}));
    const fs::path temp = m_->Top() / "tmp";
    Machine::Write(prefix / "wineserver", "wine-Cli123");
    fs::create_directories(temp / "wine-Cli123" / test::ServerDirName(prefix));
    test::LockHolder server(temp / "wine-Cli123" / test::ServerDirName(prefix) / "lock");
    ASSERT_TRUE(server.Locked());
    const char* oldTmp = std::getenv("TMPDIR");
    const std::optional<std::string> saved = oldTmp ? std::optional<std::string>(oldTmp) : std::nullopt;
    ::setenv("TMPDIR", temp.c_str(), 1);
    const auto before = Disk(m_->Top());
    o = Sveltix({"--before", "Wine", "--config", (m_->Top() / "registry.ini").string()});
    if (saved)
      ::setenv("TMPDIR", saved->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    EXPECT_EQ(o.status, 4) << Show(o);
    EXPECT_NE(o.err.find("Wine is still running on this prefix"), std::string::npos) << o.err;
    EXPECT_EQ(Disk(m_->Top()), before);
  }

  // 5: no diskette in A:: the removal stops at its first move, nothing moved.
  const fs::path floppy = m_->A();
  m_->MapA(m_->Top() / "no-diskette");
  o = Eraser({"--remove", "1", "--yes", "--json"});
  EXPECT_EQ(o.status, 5) << Show(o);
  const json stopped = Parse(o);
  EXPECT_EQ(stopped["stopped"], true);
  EXPECT_EQ(stopped["failure"], 152);
  EXPECT_EQ(stopped["moved"].size(), 0u);
  EXPECT_EQ(stopped["index_line_dropped"], false);
  EXPECT_TRUE(fs::exists(m_->C("APP/PAINT.EXE")));
  EXPECT_NE(o.err.find("err152"), std::string::npos) << o.err;

  // With the diskette back, the same command finishes it: 0.
  m_->MapA(floppy);
  o = Eraser({"--remove", "1", "--yes"});
  EXPECT_EQ(o.status, 0) << Show(o);
  EXPECT_FALSE(fs::exists(m_->C("APP/PAINT.EXE")));
}

}  // namespace
