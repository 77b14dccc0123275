// Purgr17 --uninstall on a temporary machine: an installation recorded by
// sveltix --install whose registry result names, in an Uninstall key, a host
// script of the test's own as the application's uninstaller. The script
// takes part of what the installation added and leaves the rest; the
// removal takes what it left, and the result names both, item by item.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "formats/registry.h"
#include "tests/e2e/run_program.h"

namespace {

using eraser_e2e::Machine;
using eraser_e2e::Outcome;
using eraser_e2e::Show;
using nlohmann::json;
namespace fs = std::filesystem;

const std::string kHead =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
const std::string kEntries = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall";
const std::string kEntry = kEntries + "\\\\Paint";
// Another application's entry is there before.
const std::string kOther = "[" + kEntries + "\\\\Other] 1700000000\n\"UninstallString\"=\"x\"\n\n";
const std::string kBefore = kHead + kOther + "[Software\\\\Vendor] 1700000000\n\"Shared\"=\"1\"\n";
// The installer's keys: its own, and its uninstaller's entry.
std::string Installed(const std::string& uninstallString) {
  return kHead + kOther + "[Software\\\\Paint] 1700000100\n\"Lang\"=\"it\"\n\n[" + kEntry +
         "] 1700000100\n\"DisplayName\"=\"Paint 3\"\n\"UninstallString\"=\"" + uninstallString +
         "\"\n\n[Software\\\\Vendor] 1700000000\n\"Shared\"=\"2\"\n";
}
// What the uninstaller leaves of them: its entry is gone and the shared
// value is back, the application's own key stays.
const std::string kUninstalled = kHead + kOther + "[Software\\\\Paint] 1700000100\n\"Lang\"=\"it\"\n\n" +
                                 "[Software\\\\Vendor] 1700000000\n\"Shared\"=\"1\"\n";

class UninstallRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = eraser_e2e::CommandMachine({"[Registro]", "SYSREG=system.reg", "[RigheIni]", "togli"});
    Machine::Write(Reg(), kBefore);
  }
  fs::path Reg() const { return m_->Top() / "prefix" / "system.reg"; }
  fs::path Marker() const { return m_->Top() / "uninstaller-ran"; }
  std::string WinIni() const { return m_->C("WINDOWS/WIN.INI").string(); }

  // Installs Paint 3: C:\APP\PAINT.EXE, its uninstaller C:\APP\UNINST.SH
  // (whose body is tail after it has taken PAINT.EXE, one of its two lines
  // in WIN.INI and its registry entry), C:\PROGRAMS\Paint\README.TXT, a
  // [Paint] section in WIN.INI, and the registry's keys.
  // moreInstalled and moreUninstalled: keys after the others in the
  // registry as installed and as the uninstaller leaves it.
  void InstallPaint(const std::string& tail, const std::string& uninstallString =
                                                 "\\\"C:\\\\APP\\\\UNINST.SH\\\" --all",
                    const std::string& moreInstalled = "", const std::string& moreUninstalled = "") {
    const fs::path installed = m_->Top() / "installed.reg", uninstalled = m_->Top() / "uninstalled.reg";
    Machine::Write(installed, Installed(uninstallString) + moreInstalled);
    Machine::Write(uninstalled, kUninstalled + moreUninstalled);
    const fs::path uninstaller = m_->C("APP/UNINST.SH");
    const fs::path setup = m_->Top() / "setup.sh";
    Machine::Write(setup, "#!/bin/sh\nset -e\necho paint > '" + m_->C("APP/PAINT.EXE").string() +
                              "'\nmkdir -p '" + m_->C("PROGRAMS/Paint").string() + "'\necho r > '" +
                              m_->C("PROGRAMS/Paint/README.TXT").string() + "'\ncat > '" +
                              uninstaller.string() + "' <<'END'\n#!/bin/sh\necho \"$@\" > '" +
                              Marker().string() + "'\nrm '" + m_->C("APP/PAINT.EXE").string() +
                              "'\ncp '" + uninstalled.string() + "' '" + Reg().string() + "'\n" +
                              "printf '[windows]\\r\\nrun=\\r\\n[Paint]\\r\\n' > '" + WinIni() +
                              "'\n" + tail + "\nEND\nchmod 755 '" + uninstaller.string() +
                              "'\ncp '" + installed.string() + "' '" + Reg().string() + "'\n" +
                              "printf '[Paint]\\r\\nLang=it\\r\\n' >> '" + WinIni() + "'\n");
    ::chmod(setup.c_str(), 0755);
    const Outcome o = eraser_e2e::RunProgram(*m_, "sveltix", {"--install", "Paint 3", setup.string()});
    ASSERT_EQ(o.status, 0) << Show(o);
  }

  Outcome Purgr17(const std::vector<std::string>& args) {
    return eraser_e2e::RunProgram(*m_, "Purgr17", args);
  }

  static json Doc(const Outcome& o) { return json::parse(o.out, nullptr, false); }

  static std::vector<std::string> Paths(const json& items) {
    std::vector<std::string> paths;
    for (const json& item : items) paths.push_back(item["kind"].get<std::string>() + " " +
                                                   item["path"].get<std::string>());
    return paths;
  }

  std::unique_ptr<Machine> m_;
};

TEST_F(UninstallRoad, TheOwnUninstallerRunsFirstAndTheRemovalTakesWhatItLeft) {
  ASSERT_NO_FATAL_FAILURE(InstallPaint("exit 0"));
  const std::string script = m_->C("APP/UNINST.SH").string();
  const std::string entry = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Paint";

  // The dry run names the uninstaller and runs nothing.
  Outcome o = Purgr17({"--dry-run", "--uninstall", "1"});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_NE(o.out.find("uninstaller\t" + entry + "\t" + script + " --all\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\tC:\\APP\\PAINT.EXE\t"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(Marker()));
  EXPECT_TRUE(fs::exists(m_->C("APP/PAINT.EXE")));

  o = Purgr17({"--uninstall", "1", "--yes", "--json", "--", "/S"});
  ASSERT_EQ(o.status, 0) << Show(o);
  // It got its own words, then the user's.
  EXPECT_EQ(Machine::Read(Marker()), "--all /S\n");
  const json doc = Doc(o);
  ASSERT_FALSE(doc.is_discarded()) << o.out;
  EXPECT_EQ(doc["uninstaller"]["command"], (json{script, "--all", "/S"}));
  EXPECT_EQ(doc["uninstaller"]["outcome"], "ended");
  EXPECT_EQ(doc["uninstaller"]["status"], 0);
  EXPECT_EQ(Paths(doc["uninstaller_took"]),
            (std::vector<std::string>{"file C:\\APP\\PAINT.EXE", "ini_line C:\\WINDOWS\\WIN.ini",
                                      "registry_key " + entry,
                                      "registry_value HKEY_LOCAL_MACHINE\\Software\\Vendor\\Shared"}));
  EXPECT_EQ(Paths(doc["uninstaller_left"]),
            (std::vector<std::string>{"file C:\\APP\\UNINST.SH", "folder C:\\PROGRAMS\\Paint",
                                      "file C:\\PROGRAMS\\Paint\\README.TXT",
                                      "ini_line C:\\WINDOWS\\WIN.ini",
                                      "registry_key HKEY_LOCAL_MACHINE\\Software\\Paint"}));
  EXPECT_EQ(doc["uninstaller_took"][1]["text"], "Lang=it");
  EXPECT_EQ(doc["uninstaller_left"][3]["text"], "[Paint]");
  EXPECT_EQ(doc["uninstaller_took_count"]["files"], 1);
  EXPECT_EQ(doc["uninstaller_took_count"]["registry_keys"], 1);
  EXPECT_EQ(doc["uninstaller_left_count"]["total"], 5);
  // What it took is gone, not missing: no error, no key "changed since",
  // no INI line kept.
  const json& removal = doc["removal"];
  EXPECT_TRUE(removal["done"]);
  EXPECT_TRUE(removal["index_line_dropped"]);
  ASSERT_EQ(removal["registry"].size(), 1u);
  EXPECT_EQ(removal["registry"][0]["changed_since"], json::array());
  EXPECT_EQ(removal["registry"][0]["outcome"], "taken");
  EXPECT_EQ(removal["ini_lines_taken_out"], 1);
  EXPECT_EQ(removal["ini_lines_kept"], 0);

  // Nothing of the installation is left on the machine.
  EXPECT_FALSE(fs::exists(m_->C("APP/UNINST.SH")));
  EXPECT_FALSE(fs::exists(m_->C("PROGRAMS/Paint")));
  EXPECT_TRUE(fs::exists(m_->A("UNINST.SH")));
  common::RegistryFile want, got;
  ASSERT_FALSE(common::ParseRegistry(kBefore, want));
  ASSERT_FALSE(common::ParseRegistry(Machine::Read(Reg()), got)) << Machine::Read(Reg());
  EXPECT_TRUE(common::CompareRegistry(want, got, {}).empty()) << Machine::Read(Reg());
  EXPECT_TRUE(common::CompareRegistry(got, want, {}).empty()) << Machine::Read(Reg());
  EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));
  EXPECT_EQ(Machine::Read(m_->C("WINDOWS/WIN.INI")), "[windows]\r\nrun=\r\n");
}

// A key that the installation added with a value and that its uninstaller
// empties (a shared count it lowers) is the uninstaller's doing, not a key
// changed since; one that was no longer as installed before the uninstaller
// ran is still reported.
TEST_F(UninstallRoad, WhatTheUninstallerChangedIsNotAChangeSinceTheInstallation) {
  const std::string counts = "\n[Software\\\\Paint\\\\Counts] 1700000100\n";
  for (const bool changedBefore : {false, true}) {
    SCOPED_TRACE(changedBefore ? "changed before it ran" : "changed by it");
    SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallPaint("exit 0", "\\\"C:\\\\APP\\\\UNINST.SH\\\" --all",
                                         counts + "\"shared.dll\"=dword:00000001\n", counts));
    if (changedBefore) {
      std::string reg = Machine::Read(Reg());
      const std::size_t at = reg.find("dword:00000001");
      ASSERT_NE(at, std::string::npos) << reg;
      Machine::Write(Reg(), reg.replace(at, 14, "dword:00000002"));
    }
    const Outcome o = Purgr17({"--uninstall", "1", "--yes", "--json"});
    ASSERT_EQ(o.status, changedBefore ? 1 : 0) << Show(o);
    const json doc = Doc(o);
    ASSERT_FALSE(doc.is_discarded()) << o.out;
    const json& registry = doc["removal"]["registry"];
    ASSERT_EQ(registry.size(), 1u) << o.out;
    EXPECT_EQ(registry[0]["changed_since"].empty(), !changedBefore) << registry[0];
    EXPECT_FALSE(fs::exists(m_->C("APP/UNINST.SH")));
  }
}

TEST_F(UninstallRoad, AnUninstallerThatDoesNotEndWellLeavesItsLeftoversToTheRemoval) {
  const struct {
    const char* what;
    std::string tail;
    std::vector<std::string> options;
    int status;
    const char* outcome;  // nullptr: nothing is removed
  } cases[] = {
      {"fails", "exit 4", {}, 1, "failed"},
      {"timeout", "sleep 20", {"--timeout", "1"}, 1, "timed-out"},
      {"Ctrl-C", "kill -INT $PPID; sleep 20", {}, 130, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallPaint(c.tail));
    std::vector<std::string> args{"--uninstall", "1", "--yes"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = Purgr17(args);
    ASSERT_EQ(o.status, c.status) << Show(o);
    EXPECT_TRUE(fs::exists(Marker()));
    if (c.outcome == nullptr) {
      EXPECT_NE(o.err.find("nothing was removed"), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_TRUE(fs::exists(m_->C("APP/UNINST.SH")));
      EXPECT_EQ(Machine::Read(m_->C("SAVE/NOMEINST.DAT")), "1 Paint 3\r\n");
      continue;
    }
    EXPECT_NE(o.out.find(std::string("uninstaller-outcome\t") + c.outcome + "\t"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("uninstaller-took\tfile\t6\tC:\\APP\\PAINT.EXE\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("uninstaller-left-count\t5\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nindex\tdropped\n"), std::string::npos) << o.out;
    EXPECT_FALSE(fs::exists(m_->C("APP/UNINST.SH")));
  }
}

TEST_F(UninstallRoad, AnEntryThatCannotBeRunOrNoneOffersThePlainRemoval) {
  const struct {
    const char* what;
    std::string uninstallString;  // empty: the installation adds no registry keys
    const char* says;
  } cases[] = {
      {"no entry", "", "left no uninstaller entry in the registry: Purgr17 --remove 1 --yes"},
      {"a host program", "/bin/sh -c \\\"touch x\\\"", "is not a file on the prefix's drives"},
      {"the host's root", "Z:\\\\bin\\\\sh", "is not a file on the prefix's drives"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.uninstallString.empty()) {
      const fs::path setup = m_->Top() / "setup.sh";
      Machine::Write(setup, "#!/bin/sh\necho x > '" + m_->C("APP/X.EXE").string() + "'\n");
      ::chmod(setup.c_str(), 0755);
      ASSERT_EQ(eraser_e2e::RunProgram(*m_, "sveltix", {"--install", "X", setup.string()}).status, 0);
    } else {
      ASSERT_NO_FATAL_FAILURE(InstallPaint("exit 0", c.uninstallString));
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--uninstall", "1", "--yes"}, {"--uninstall", "1", "--dry-run"}}) {
      const Outcome o = Purgr17(args);
      EXPECT_EQ(o.status, 2) << Show(o);
      EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
    }
    EXPECT_FALSE(fs::exists(Marker()));
    EXPECT_TRUE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));
  }
}

}  // namespace
