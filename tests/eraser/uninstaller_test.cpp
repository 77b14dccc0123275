// The own uninstaller's command: a registry string split into words as
// Windows programs split theirs, and turned into an argument vector only
// for a program on the prefix's own drives, or msiexec with the package's
// product code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eraser/uninstaller.h"
#include "tests/support/temp_machine.h"

namespace {

using Words = std::vector<std::string>;

// Lines with backslashes are raw strings, so the splitter sees them as typed here. In the third
// case x\"y has one backslash (n = 0) and gives a plain quote, "a\\" has two (n = 1) and gives one
// backslash before the closing quote, and "q\\\"r" has three (n = 1) and gives one backslash and a
// quote. A run of blanks makes no empty word but "" does, and a quote left open takes the rest of
// the line.
TEST(CommandWords, QuotesAndBackslashesAsWindowsProgramsReadThem) {
  const struct {
    std::string line;
    Words words;
  } cases[] = {
      {R"("C:\Program Files\Paint\uninst.exe" /S)", {R"(C:\Program Files\Paint\uninst.exe)", "/S"}},
      {R"(  C:\APP\UN.EXE   /a  "b c"  )", {R"(C:\APP\UN.EXE)", "/a", "b c"}},
      // The program's name keeps its backslashes before a quote; an
      // argument's follow the 2n / 2n+1 rule.
      {R"("C:\dir\\" x\"y "a\\" "q\\\"r")", {R"(C:\dir\\)", R"(x"y)", R"(a\)", R"(q\"r)"}},
      {R"(MsiExec.exe /X{11111111-2222-3333-4444-555555555555})",
       {"MsiExec.exe", "/X{11111111-2222-3333-4444-555555555555}"}},
      {R"("C:\no end)", {R"(C:\no end)"}},
      {R"(a "" b)", {"a", "", "b"}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(eraser::CommandWords(c.line), c.words) << c.line;
}

TEST(UninstallerCommand, OnlyAProgramOfThePrefixsDrivesOrMsiexecRuns) {
  test::TempMachine m;
  // The three files lead to three shapes of command: straight behind wine64, at the host path
  // without Wine, and through cmd /c. The batch file's case names it in lower case, so finding it
  // must not depend on letter case.
  m.WriteFile("Program Files/Paint/uninst.exe", "MZ not a PE image");
  m.WriteFile("APP/UNINST.SH", "#!/bin/sh\n");
  m.WriteFile("APP/CLEAN.BAT", "del x\r\n");
  const dos::WinePrograms wine{"/w/wine64", "/w/wine", "/w/wineserver"};
  const std::string code = "{11111111-2222-3333-4444-555555555555}";
  const struct {
    const char* what;
    // The last of its three strings is the product code. Where one is given the expected command
    // is built from it, so the registry's /I for that code still ends as /x.
    eraser::UninstallEntry entry;
    bool haveWine;
    Words command;  // empty: refused
    // Only a part of the refusal's text, looked for as a substring; left empty and unchecked where
    // the command is accepted.
    const char* why;
  } cases[] = {
      {"quoted, with the user's words last",
       {"k", R"("C:\Program Files\Paint\uninst.exe" /x)", ""}, true,
       {"/w/wine64", R"(C:\Program Files\Paint\uninst.exe)", "/x", "/S"}, ""},
      {"unquoted with blanks: the shortest run of words naming a file",
       {"k", R"(C:\Program Files\Paint\uninst.exe _?=C:\Program Files)", ""}, true,
       {"/w/wine64", R"(C:\Program Files\Paint\uninst.exe)", R"(_?=C:\Program)", "Files", "/S"}, ""},
      {"a batch file", {"k", R"(c:\app\clean.bat)", ""}, true,
       {"/w/wine64", "cmd", "/c", R"(c:\app\clean.bat)", "/S"}, ""},
      {"a host command of the drives, at its host path", {"k", R"(C:\APP\UNINST.SH --all)", ""}, false,
       {m.Host("APP/UNINST.SH").string(), "--all", "/S"}, ""},
      {"a package, by its product code", {"k", "MsiExec.exe /I" + code, code}, true,
       {"/w/wine64", "msiexec", "/x", code, "/S"}, ""},
      {"msiexec without a product code", {"k", "MsiExec.exe /I{x}", ""}, true, {}, "product code"},
      {"a package without Wine", {"k", "", code}, false, {}, "Wine is not installed"},
      {"a Windows program without Wine", {"k", R"(C:\APP\CLEAN.BAT)", ""}, false, {},
       "Wine is not installed"},
      {"a host path", {"k", "/bin/sh -c 'rm -rf ~'", ""}, true, {}, "not a file on the prefix's drives"},
      {"the drive of the host's root", {"k", R"(Z:\bin\sh)", ""}, true, {},
       "not a file on the prefix's drives"},
      {"out of the drive by ..", {"k", R"(C:\..\..\..\..\bin\sh)", ""}, true, {},
       "not a file on the prefix's drives"},
      {"a file that is not there", {"k", R"(C:\APP\GONE.EXE)", ""}, true, {},
       "not a file on the prefix's drives"},
      {"a folder", {"k", R"("C:\Program Files\Paint")", ""}, true, {},
       "not a file on the prefix's drives"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Words command;
    std::string why;
    // The user's /S must come after the words of the entry itself, as the accepted cases expect.
    const bool ok = eraser::UninstallerCommand(c.entry, {"/S"}, wine, c.haveWine, command, why);
    EXPECT_EQ(ok, !c.command.empty()) << why;
    // Compared for refusals too: a refused entry must leave no half-built command behind.
    EXPECT_EQ(command, c.command);
    if (!ok) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

}  // namespace
