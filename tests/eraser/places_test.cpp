// The list's groups by place: which heading each entry goes under, in which
// order, and how a heading is cut to the list's width.
#include "eraser/places.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using eraser::Placed;
using eraser::PlaceUnit;

// A file in its folder, with the list's size column.
Placed File(const std::string& place, const std::string& name, std::int64_t bytes) {
  // The size goes in twice: as text in a ten-character column for the entry's line, and as a
  // number for the heading's sum.
  return Placed{place, name, false, false, common::GroupedNumber(bytes, 10) + " bytes", bytes};
}
// An empty name with the first flag set stands for the folder itself. It marks the heading [new]
// and is not counted among the files or values.
Placed NewFolder(const std::string& path, bool missing = false) {
  return Placed{path, "", true, missing, "", 0};
}
Placed Value(const std::string& key, const std::string& name, const std::string& column = "") {
  return Placed{key, name, false, false, column, 0};
}
// Two blanks, the name padded to 30, then the column. A size column is 16 characters, which fills
// the 48 exactly. The name must not exceed 30 characters, as the subtraction is unsigned.
std::string Entry(const std::string& name, const std::string& column) {
  return "  " + name + std::string(30 - name.size(), ' ') + column;
}

// Every group's lines, at the list's 48 characters.
std::vector<std::string> Lines(const std::vector<Placed>& placed, PlaceUnit unit) {
  // Runs both steps under test, GroupByPlace and then PlaceLines for each group, and joins the
  // lines, so the order of the groups is checked too.
  std::vector<std::string> lines;
  for (const eraser::PlaceGroup& g : eraser::GroupByPlace(placed))
    for (const std::string& line : eraser::PlaceLines(g, 48, unit, false)) lines.push_back(line);
  return lines;
}

struct GroupCase {
  const char* what;
  std::vector<Placed> placed;
  PlaceUnit unit;
  std::vector<std::string> lines;
};

TEST(Places, EachFolderAndKeyIsOneHeadingInPathOrderWithWhatItHolds) {
  // The first case adds 5 and 1000 to 1.005 bytes. In the second, C:\Old has no folder entry of
  // its own and so no [new], while the missing Gone gets a heading with zero files and a star. In
  // the last, DrawPad\DrawPad comes before DrawPad Tools: comparing whole strings would turn that
  // round, since a blank sorts before a backslash.
  const std::vector<GroupCase> cases = {
      {"files across nested folders, in any order",
       {File("C:\\App\\bin", "b.dll", 2), File("C:\\App", "z.exe", 1000), NewFolder("C:\\App\\bin"),
        File("C:\\App", "a.txt", 5), NewFolder("C:\\App")},
       PlaceUnit::kFiles,
       {"C:\\App [new] 2 files, 1.005 bytes", Entry("a.txt", "         5 bytes"),
        Entry("z.exe", "     1.000 bytes"), "C:\\App\\bin [new] 1 file, 2 bytes",
        Entry("b.dll", "         2 bytes")}},
      {"a new folder inside one that was there; a new folder gone and empty",
       {File("C:\\Old\\New", "n.dat", 7), NewFolder("C:\\Old\\New"),
        File("C:\\Old", "added.dll", 3), NewFolder("C:\\Old\\Gone", true)},
       PlaceUnit::kFiles,
       {"C:\\Old 1 file, 3 bytes", Entry("added.dll", "         3 bytes"),
        "C:\\Old\\Gone [new] 0 files, 0 bytes *", "C:\\Old\\New [new] 1 file, 7 bytes",
        Entry("n.dat", "         7 bytes")}},
      {"one place whatever the letter case, named as first met",
       {File("C:\\Windows", "a.ini", 1), File("C:\\WINDOWS", "B.INI", 1)},
       PlaceUnit::kFiles,
       {"C:\\Windows 2 files, 2 bytes", Entry("a.ini", "         1 bytes"),
        Entry("B.INI", "         1 bytes")}},
      {"registry keys with common prefixes, a key's own parts before a longer name",
       {NewFolder("HKLM\\Software\\DrawPad\\DrawPad"),
        Value("HKLM\\Software\\DrawPad\\DrawPad", "Path"),
        Value("HKLM\\Software\\DrawPad Tools", "x", "  added"),
        NewFolder("HKLM\\Software\\DrawPad"), NewFolder("HKLM\\MS\\Uninstall\\DrawPad"),
        Value("HKLM\\MS\\Uninstall\\DrawPad", "@"),
        Value("HKLM\\MS\\Uninstall\\DrawPad", "DisplayName")},
       PlaceUnit::kValues,
       {"HKLM\\MS\\Uninstall\\DrawPad [new] 2 values", "  @", "  DisplayName",
        "HKLM\\Software\\DrawPad [new] 0 values", "HKLM\\Software\\DrawPad\\DrawPad [new] 1 value",
        "  Path", "HKLM\\Software\\DrawPad Tools 1 value", Entry("x", "  added")}},
  };
  for (const GroupCase& c : cases) EXPECT_EQ(Lines(c.placed, c.unit), c.lines) << c.what;
}

TEST(Places, AHeadingIsCutFromTheLeftOnlyWhenItCannotFit) {
  // The key has 78 characters and " [new] 5 values" adds 15, so the whole heading needs 93.
  const std::string key =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DrawPad";
  const std::string file =
      "Z:\\home\\user\\.local\\share\\applications\\wine\\Programs\\DrawPad\\wine-Programs-DrawPad."
      "desktop";
  struct Case {
    std::size_t width;
    std::string heading;  // the key's, with five values
    std::string path;     // the file's path alone
  };
  // At 78 the key alone would fit, but not with its suffix; even with the root shortened to HKLM
  // the heading is 79, one too many, so Software gives way to the dots. The file at 49 is as
  // close: keeping Programs would make 50.
  const std::vector<Case> cases = {
      {49, "HKLM\\...\\Uninstall\\DrawPad [new] 5 values", "...\\DrawPad\\wine-Programs-DrawPad.desktop"},
      {78, "HKLM\\...\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DrawPad [new] 5 values",
       "...\\share\\applications\\wine\\Programs\\DrawPad\\wine-Programs-DrawPad.desktop"},
      {120, key + " [new] 5 values", file},
  };
  eraser::PlaceGroup group;
  group.path = key;
  group.isNew = true;
  // Five entries alike, as the heading only counts them.
  group.entries.assign(5, {"v", ""});
  for (const Case& c : cases) {
    const std::vector<std::string> lines =
        eraser::PlaceLines(group, c.width, PlaceUnit::kValues, false);
    EXPECT_EQ(lines.front(), c.heading) << c.width;
    EXPECT_LE(lines.front().size(), c.width) << c.width;
    EXPECT_EQ(eraser::ShortenLeft(file, c.width), c.path) << c.width;
  }
  // The same key under two roots reads apart however short the room.
  group.path = "HKEY_CURRENT_USER\\Software\\DrawPad";
  // Shortening the root is enough here: the heading comes to exactly 36 characters, so no part is
  // dropped.
  EXPECT_EQ(eraser::PlaceLines(group, 36, PlaceUnit::kValues, false).front(),
            "HKCU\\Software\\DrawPad [new] 5 values");
  group.path = "HKEY_LOCAL_MACHINE\\Software\\Vendor\\DrawPad";
  // Keeping Vendor would take 38 characters. Without it the heading has 31, and the root still
  // stands in front of the dots.
  EXPECT_EQ(eraser::PlaceLines(group, 32, PlaceUnit::kValues, false).front(),
            "HKLM\\...\\DrawPad [new] 5 values");
  // A last part longer than the width keeps its end: a name's extension.
  EXPECT_EQ(eraser::ShortenLeft("C:\\a-very-long-file-name-without-any-folder.dll", 20),
            "...ut-any-folder.dll");
}

}  // namespace
