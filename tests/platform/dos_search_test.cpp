/*
 * Runs dos::FindFirst and dos::FindNext over a temporary machine and checks which names come back,
 * in what order, with which attributes, and which error ends or refuses a search. The fixture
 * fills one folder with plain, read-only, hidden and system files, subfolders, a link and names
 * that need escapes. Search runs one search to its end and hands back its first result with the
 * names; the attribute test steps through the records itself, since it needs more than names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

// The result of FindFirst is kept apart from the names, because an empty list alone cannot tell a
// pattern without matches from a missing folder or drive.
struct Found {
  dos::DosError first;
  std::vector<std::string> names;
};

Found Search(const std::string& pattern, std::uint8_t mask) {
  Found found;
  dos::SearchRec rec;
  found.first = dos::FindFirst(pattern, mask, rec);
  dos::DosError step = found.first;
  while (step.ok()) {
    found.names.push_back(rec.name);
    step = dos::FindNext(rec);
  }
  // If FindFirst fails, the loop is skipped and step still equals found.first, so any starting
  // error is accepted. Once a name was found, found.first is ok and step is not, so only
  // kNoMoreFiles passes.
  EXPECT_TRUE(step == dos::kNoMoreFiles || step == found.first) << pattern;
  // This also runs after a failed FindFirst, so a failed start must leave rec in a state where
  // FindNext answers kNoMoreFiles.
  EXPECT_EQ(dos::FindNext(rec), dos::kNoMoreFiles) << "a finished search stays finished";
  return found;
}

using Names = std::vector<std::string>;

class DosSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    m.WriteFile("Windows/Win.ini", "[windows]\r\n");
    m.WriteFile("Windows/b.TXT", "read only");
    fs::permissions(m.Host("Windows/b.TXT"), fs::perms::owner_read);
    m.WriteFile("Windows/Hidden.sys", "h");
    m.SetDosAttrib("Windows/Hidden.sys", 0x22);
    m.WriteFile("Windows/SysFile", "s");
    // Only the system bit is set here, yet the search is expected to report 0x24, with archive
    // added.
    m.SetDosAttrib("Windows/SysFile", 0x04);
    m.MakeDir("Windows/Sub");
    m.MakeDir("Windows/ArchDir");
    m.SetDosAttrib("Windows/ArchDir", 0x30);
    m.WriteFile("Windows/caf\xC3\xA9.txt", "cafe");  // shown as CP437 0x82
    // Names DOS cannot spell are found in escaped form.
    m.WriteFile("Windows/bad:name", "");
    m.WriteFile("Windows/back\\slash", "");
    m.WriteFile("Windows/star*", "");
    m.WriteFile(
        "Windows/\xE2\x82\xAC"
        "uro.txt",
        "");
    fs::create_directories(m.Top() / "outside");
    fs::create_directory_symlink(m.Top() / "outside", m.Host("Windows/Escape"));
  }
  test::TempMachine m;
};

TEST_F(DosSearch, MasksSelectEntriesInCaselessNameOrder) {
  const Names files = {"b.TXT",    "back|5C|slash", "bad|3A|name",    "caf\x82.txt",
                       "star|2A|", "Win.ini",       "|E282AC|uro.txt"};
  // The order ignores case, so Hidden.sys stands between the caf and star names. A dot sorts
  // before letters and '|' after them, which puts b.TXT ahead of back|5C|slash and |E282AC|uro.txt
  // last.
  const Names every = {".",
                       "..",
                       "ArchDir",
                       "b.TXT",
                       "back|5C|slash",
                       "bad|3A|name",
                       "caf\x82.txt",
                       "Hidden.sys",
                       "star|2A|",
                       "Sub",
                       "SysFile",
                       "Win.ini",
                       "|E282AC|uro.txt"};
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    Names names;
  };
  // Hidden, system and directory entries need their own bit in the mask, while the read-only and
  // archive bits do not filter: mask 32 finds b.TXT (0x21) but not ArchDir (0x30). The pattern *.
  // matches only names without a dot.
  const Case cases[] = {
      {"C:\\WINDOWS\\*.*", 32, files},
      {"C:\\WINDOWS\\*.*", 63, every},
      {"C:\\WINDOWS\\*.* -a", 63, every},  // the text after a blank takes no part
      {"c:/windows//*.*", 32, files},
      {"C:\\WINDOWS\\*.*",
       dos::kAttrHidden | dos::kAttrArchive,
       {"b.TXT", "back|5C|slash", "bad|3A|name", "caf\x82.txt", "Hidden.sys", "star|2A|", "Win.ini",
        "|E282AC|uro.txt"}},
      {"C:\\WINDOWS\\*.INI", 32, {"Win.ini"}},
      // A pattern matches the escaped form; an escape in it is taken exactly.
      {"C:\\WINDOWS\\*.TXT", 32, {"b.TXT", "caf\x82.txt", "|E282AC|uro.txt"}},
      {"C:\\WINDOWS\\|E282AC|URO.*", 32, {"|E282AC|uro.txt"}},
      {"C:\\WINDOWS\\BA?|3A|*", 32, {"bad|3A|name"}},
      {"C:\\WINDOWS\\win.ini", 63, {"Win.ini"}},
      {"C:\\WINDOWS\\W?N.*", 32, {"Win.ini"}},
      {"C:\\WINDOWS\\SUB", 63, {"Sub"}},
      {"C:\\WINDOWS\\SUB", 32, {}},
      {"C:\\WINDOWS\\*.", 32, {"back|5C|slash", "bad|3A|name", "star|2A|"}},
      {"C:\\WINDOWS\\SYSFIL?", 63, {"SysFile"}},
  };
  for (const Case& c : cases) {
    Found found = Search(c.pattern, c.mask);
    EXPECT_EQ(found.names, c.names) << c.pattern << " mask " << int(c.mask);
    EXPECT_EQ(found.first, c.names.empty() ? dos::kNoMoreFiles : dos::kOk) << c.pattern;
  }
}

TEST_F(DosSearch, EntriesCarryAttributesAndSizes) {
  dos::SearchRec rec;
  std::vector<std::pair<std::string, int>> attrs;
  std::uint64_t winIniSize = 0;
  for (dos::DosError e = dos::FindFirst("C:\\WINDOWS\\*.*", 63, rec); e.ok();
       e = dos::FindNext(rec)) {
    attrs.emplace_back(rec.name, rec.attr);
    if (rec.name == "Win.ini") winIniSize = rec.size;
  }
  // b.TXT gets 0x21 from its host permissions, archive plus read-only 0x01. Sub shows a bare 0x10,
  // ArchDir 0x30 because archive was set on it.
  const std::vector<std::pair<std::string, int>> expected = {
      {".", 0x10},          {"..", 0x10},         {"ArchDir", 0x30},   {"b.TXT", 0x21},
      {"back|5C|slash", 0x20}, {"bad|3A|name", 0x20}, {"caf\x82.txt", 0x20}, {"Hidden.sys", 0x22},
      {"star|2A|", 0x20},   {"Sub", 0x10},        {"SysFile", 0x24},   {"Win.ini", 0x20},
      {"|E282AC|uro.txt", 0x20},
  };
  EXPECT_EQ(attrs, expected);
  EXPECT_EQ(winIniSize, 11u);
}

TEST_F(DosSearch, DriveRootsHaveNoDotEntries) {
  EXPECT_EQ(Search("C:\\*.* -a", 63).names, (Names{"Windows"}));
  EXPECT_EQ(Search("C:\\\\*.*", 63).names, (Names{"Windows"}));
  EXPECT_EQ(Search("C:*.*", 63).names, (Names{"Windows"}));
  m.MapDrive('D');
  // A root has no dot entries to fall back on, so an empty one fails at FindFirst. An empty
  // subfolder still matches . and .. until mask 32 leaves out directories.
  Found empty = Search("D:\\*.* -a", 63);
  EXPECT_EQ(empty.first, dos::kNoMoreFiles);
  EXPECT_TRUE(empty.names.empty());
  m.MakeDir("Empty");
  EXPECT_EQ(Search("C:\\EMPTY\\*.*", 63).names, (Names{".", ".."}));
  EXPECT_EQ(Search("C:\\EMPTY\\*.*", 32).first, dos::kNoMoreFiles);
}

TEST_F(DosSearch, ReportsMissingDirectoriesAndDrives) {
  // A: is mapped to a folder that is not created here, so it answers kDriveNotReady, while Q: has
  // no mapping and answers kInvalidDrive.
  m.MapDriveTo('A', m.Top() / "no-diskette");
  struct Case {
    const char* pattern;
    dos::DosError error;
  };
  const Case cases[] = {
      {"C:\\NODIR\\*.*", dos::kPathNotFound},
      {"C:\\WINDOWS\\WIN.INI\\*.*", dos::kPathNotFound},
      {"C:\\WINDOWS\\ESCAPE\\*.*", dos::kPathNotFound},
      {"C:\\WINDOWS\\*|*", dos::kFileNotFound},   // a '|' that opens no escape
      {"C:\\WINDOWS\\|e282ac|*", dos::kFileNotFound},  // escapes are upper case
      {"Q:\\*.*", dos::kInvalidDrive},
      {"A:\\*.*", dos::kDriveNotReady},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Search(c.pattern, 63).first.code, c.error.code) << c.pattern;
}

}  // namespace
