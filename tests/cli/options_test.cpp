// The command line of a run without the screen: which command lines take
// that road, and what each option gives or why it is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace {

using common::Command;
using common::Options;
using common::Program;

// Only the first word decides. "--" alone is enough, but "--help" is left to the other road, as
// are single-dash words, "/?" and plain paths. "--list" after a path does not count, because the
// path comes first.
TEST(Options, OnlyADoubleDashFirstTakesTheRoadWithoutTheScreen) {
  const struct {
    std::vector<std::string> args;
    bool road;
  } cases[] = {
      {{}, false},           {{"--list"}, true},  {{"--help"}, false}, {{"-h"}, false},
      {{"/?"}, false},       {{"C:\\SAVE"}, false}, {{"-x"}, false},  {{"--"}, true},
      {{"C:\\S", "--list"}, false},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    EXPECT_EQ(common::IsCommandLineRun(c.args), c.road) << label;
  }
}

// One command line with its expected outcome. For a refused line, command is kNone and only
// refusal is compared; for an accepted one, refusal is empty and the other fields are compared. Ok
// and Bad fill in the fields that do not apply.
struct Case {
  Program program;
  std::vector<std::string> args;
  Command command;      // kNone: refused
  std::string refusal;  // a part of the English reason
  // The installation number, 0 for commands that take none. The rows pin the range: 997 is
  // accepted, 0 and 998 are refused. --put-back leaves this at 0 and keeps even "4" as text.
  int base = 0;
  // The command line arrives in UTF-8 and the name is converted: the two bytes C3 A8 become the
  // single byte 8A. A character that the code page does not have is refused.
  std::string text;     // name or put-back target, CP437
};

constexpr Program kS = Program::kSnapshot;
constexpr Program kE = Program::kEraser;

Case Ok(Program p, std::vector<std::string> args, Command command, int base = 0,
        std::string text = "") {
  return Case{p, std::move(args), command, "", base, std::move(text)};
}
Case Bad(Program p, std::vector<std::string> args, std::string refusal) {
  return Case{p, std::move(args), Command::kNone, std::move(refusal), 0, ""};
}

// Two commands on one line are refused, with --dry-run as the exception: it is a command with its
// own number, or a modifier of --remove or --uninstall in either order. "--dry-run 4 --remove 7"
// is refused because both carry a number. --remove and --uninstall need --yes unless --dry-run is
// given. Help wins over the command it stands with, so "--show 4 -h" gives kHelp. An option of the
// other program counts as unknown.
TEST(Options, EachOptionItsValueAndEachRefusal) {
  // A value comes after "=" or as the next word, but a next word that starts with "--" is not
  // taken: "--before --json" lacks its value, while "--show -1" takes -1 and refuses it as a
  // number. --put-back accepts a name or a number, and 1000 is refused as a number, not kept as a
  // name. The file of --report may follow a later option, as in "--report 4 --csv rows.csv", but a
  // word before --report is unexpected.
  const std::vector<Case> cases = {
      // sveltix
      Ok(kS, {"--before", "Paint 2"}, Command::kBefore, 0, "Paint 2"),
      Ok(kS, {"--before=Caff\xC3\xA8"}, Command::kBefore, 0, "Caff\x8A"),
      Bad(kS, {"--before", "--json"}, "--before: its value is missing"),
      Bad(kS, {"--before"}, "--before: its value is missing"),
      Bad(kS, {"--before", ""}, "the name is empty"),
      Bad(kS, {"--before", "\xE6\x97\xA5"}, "code page 437 lacks"),
      Bad(kS, {"--before", "a\tb"}, "control character"),
      Bad(kS, {"--before", std::string(256, 'n')}, "longer than 255"),
      Ok(kS, {"--after"}, Command::kAfter),
      Ok(kS, {"--after", "--json", "--config", "u.ini", "--prefix=/p"}, Command::kAfter),
      Bad(kS, {"--after=x"}, "--after takes no value"),
      Bad(kS, {"--after", "--before", "x"}, "--after and --before do not go together"),
      Bad(kS, {"--list"}, "Unknown option: --list"),
      Bad(kS, {"--json"}, "No command: --before NAME or --after"),
      Bad(kS, {"--after", "stray"}, "Unexpected parameter: stray"),
      Ok(kS, {"--after", "--help"}, Command::kHelp),
      Bad(kS, {"--install", "Paint"}, "--install: the setup program is missing"),
      Bad(kS, {"--install", "Paint", "--"}, "--install: the setup program is missing"),
      Bad(kS, {"--after", "--timeout", "5"}, "--timeout goes with --install"),
      Bad(kS, {"--install", "P", "--timeout", "0", "x"}, "is not a number of seconds"),
      Bad(kS, {"--install", "P", "--timeout=1000000", "x"}, "is not a number of seconds"),
      Bad(kE, {"--install", "P", "x"}, "Unknown option: --install"),
      Ok(kS, {"--version"}, Command::kVersion),
      Ok(kE, {"--version", "--json"}, Command::kVersion),
      Bad(kE, {"--version", "--list"}, "--version and --list do not go together"),
      Bad(kS, {"--version=2"}, "--version takes no value"),
      // Purgr17
      Ok(kE, {"--list"}, Command::kList),
      Ok(kE, {"--show", "4"}, Command::kShow, 4),
      Ok(kE, {"--show=997", "--json"}, Command::kShow, 997),
      Bad(kE, {"--show", "0"}, "is not an installation number"),
      Bad(kE, {"--show", "998"}, "is not an installation number"),
      Bad(kE, {"--show", "4x"}, "is not an installation number"),
      Bad(kE, {"--show", "-1"}, "is not an installation number"),
      Bad(kE, {"--show"}, "--show: its value is missing"),
      Ok(kE, {"--dry-run", "7"}, Command::kDryRun, 7),
      Ok(kE, {"--remove", "7", "--dry-run"}, Command::kDryRun, 7),
      Ok(kE, {"--dry-run", "--remove", "7"}, Command::kDryRun, 7),
      Bad(kE, {"--dry-run"}, "--dry-run goes with --remove N"),
      Bad(kE, {"--dry-run", "4", "--remove", "7"}, "--dry-run goes with --remove N"),
      Ok(kE, {"--remove", "7", "--yes"}, Command::kRemove, 7),
      Bad(kE, {"--remove", "7"}, "add --yes to do it"),
      Bad(kE, {"--list", "--yes"}, "--yes goes with --remove only"),
      Ok(kE, {"--dry-run", "7", "--take-shared"}, Command::kDryRun, 7),
      Bad(kE, {"--show", "7", "--take-shared"}, "--take-shared goes with --remove or --dry-run only"),
      Bad(kE, {"--uninstall", "7", "--yes", "--take-shared"}, "--take-shared goes with --remove or"),
      Ok(kE, {"--uninstall", "4", "--yes"}, Command::kUninstall, 4),
      Bad(kE, {"--uninstall", "4"}, "add --yes to do it, or --dry-run to see which one"),
      Bad(kE, {"--uninstall", "4", "--yes", "/S"}, "Unexpected parameter: /S"),
      Bad(kE, {"--dry-run", "5", "--uninstall", "4"}, "--dry-run goes with --remove N"),
      Bad(kE, {"--show", "4", "--timeout", "9"}, "--timeout goes with --install or --uninstall"),
      Ok(kE, {"--put-back", "4"}, Command::kPutBack, 0, "4"),
      Ok(kE, {"--put-back", "DrawPad 2.1"}, Command::kPutBack, 0, "DrawPad 2.1"),
      Bad(kE, {"--put-back", "1000"}, "is not an installation number"),
      Bad(kE, {"--list", "--show", "4"}, "--list and --show do not go together"),
      Bad(kE, {"--before", "x"}, "Unknown option: --before"),
      Bad(kE, {"--list", "--config"}, "--config: its value is missing"),
      Bad(kE, {"--list", "--prefix="}, "--prefix: the path is empty"),
      Bad(kE, {"--frobnicate"}, "Unknown option: --frobnicate"),
      Ok(kE, {"--show", "4", "-h"}, Command::kHelp),
      Ok(kE, {"--report", "4", "page.html"}, Command::kReport, 4, "page.html"),
      Ok(kE, {"--report=4", "--csv"}, Command::kReport, 4, ""),
      Ok(kE, {"--csv", "--report", "4", "rows.csv"}, Command::kReport, 4, "rows.csv"),
      Ok(kE, {"--report", "4", "--csv", "rows.csv"}, Command::kReport, 4, "rows.csv"),
      Bad(kE, {"page.html", "--report", "4"}, "Unexpected parameter: page.html"),
      Bad(kE, {"--report", "4", "a.html", "b.html"}, "Unexpected parameter: b.html"),
      Bad(kE, {"--show", "4", "--csv"}, "--csv goes with --report only"),
      Bad(kE, {"--report", "4", "--json"}, "not JSON"),
  };
  for (const Case& c : cases) {
    std::string label = c.program == kS ? "sveltix" : "Purgr17";
    for (const auto& a : c.args) label += " [" + a + "]";
    // Fresh for each row, so that no field or message survives from the row before.
    Options o;
    common::OptionError error;
    const bool ok = common::ParseOptions(c.program, c.args, o, error);
    EXPECT_EQ(ok, c.command != Command::kNone) << label << ": " << error.english;
    if (!ok) {
      EXPECT_NE(error.english.find(c.refusal), std::string::npos) << label << ": " << error.english;
      EXPECT_FALSE(error.italian.empty()) << label;
      continue;
    }
    EXPECT_EQ(o.command, c.command) << label;
    // With help the rest of the line has no effect, so the other fields are left unchecked.
    if (c.command == Command::kHelp) continue;
    EXPECT_EQ(o.base, c.base) << label;
    // `text` is compared with the field that belongs to the command. For commands without text,
    // such as --list, this checks that name stayed empty.
    EXPECT_EQ(c.command == Command::kPutBack  ? o.putBack
              : c.command == Command::kReport ? o.reportFile
                                              : o.name,
              c.text)
        << label;
  }
}

// --yes and --take-shared are accepted here because the command is --remove; with --list or --show
// they are refused. Both ways of giving a value appear, and the paths come back as typed.
TEST(Options, ModifiersAreKept) {
  Options o;
  common::OptionError error;
  ASSERT_TRUE(common::ParseOptions(
      kE, {"--remove=3", "--yes", "--take-shared", "--json", "--config", "C:\\U.INI", "--prefix", "/tmp/p x"},
      o, error));
  EXPECT_TRUE(o.yes);
  EXPECT_TRUE(o.takeShared);
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.config, "C:\\U.INI");
  EXPECT_EQ(o.prefix, "/tmp/p x");
}

// Options are read up to the first plain word or "--". From there each word belongs to the setup
// program: "--json" after "--" is its argument, and in "a.msi -- -h" the "--" is passed on,
// because the program had already begun. The first "--" is dropped. A timeout of 0 means that none
// was given.
TEST(Options, TheSetupProgramTakesTheRestOfTheCommandLine) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> program;
    int timeout;
  } cases[] = {
      {{"--install", "P", "setup.exe", "/S"}, {"setup.exe", "/S"}, 0},
      {{"--install", "P", "--timeout", "30", "--", "--odd", "--json"}, {"--odd", "--json"}, 30},
      {{"--install=P", "--json", "a.msi", "--", "-h"}, {"a.msi", "--", "-h"}, 0},
  };
  for (const auto& c : cases) {
    Options o;
    common::OptionError error;
    ASSERT_TRUE(common::ParseOptions(kS, c.args, o, error)) << c.args[2] << ": " << error.english;
    EXPECT_EQ(o.command, Command::kInstall);
    EXPECT_EQ(o.name, "P");
    EXPECT_EQ(o.program, c.program) << c.args[2];
    EXPECT_EQ(o.timeoutSeconds, c.timeout);
  }
}

// The own uninstaller's words come after "--" only: a silent flag is the
// user's to give, and a word that slips in before it is refused above.
TEST(Options, TheUninstallersWordsFollowTheDoubleDash) {
  // In the second row the first --yes confirms and the second, after "--", is a word for the
  // uninstaller. An empty list after "--" is accepted here, whereas --install with nothing after
  // "--" is refused.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> words;
    bool dryRun;
    int timeout;
  } cases[] = {
      {{"--uninstall", "4", "--yes", "--", "/S"}, {"/S"}, false, 0},
      {{"--uninstall=4", "--yes", "--timeout", "9", "--", "--yes", "/qn"}, {"--yes", "/qn"}, false, 9},
      {{"--dry-run", "--uninstall", "4"}, {}, true, 0},
      {{"--uninstall", "4", "--dry-run", "--json", "--"}, {}, true, 0},
  };
  for (const auto& c : cases) {
    Options o;
    common::OptionError error;
    ASSERT_TRUE(common::ParseOptions(kE, c.args, o, error)) << c.args[0] << ": " << error.english;
    // With --dry-run the command stays kUninstall and dryRun is set, whereas --remove with
    // --dry-run turns into kDryRun.
    EXPECT_EQ(o.command, Command::kUninstall);
    EXPECT_EQ(o.base, 4);
    EXPECT_EQ(o.program, c.words);
    EXPECT_EQ(o.dryRun, c.dryRun);
    EXPECT_EQ(o.timeoutSeconds, c.timeout);
  }
}

}  // namespace
