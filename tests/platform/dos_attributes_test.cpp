/*
 * Checks how DOS attributes are put together from what the host file system holds: the hidden and
 * system bits from Wine's xattr, read-only from the write permissions, and archive from whether
 * the file changed since the bit was cleared. The tests prepare files on the host through a
 * temporary machine, read or set attributes through the DOS layer, and then look at either side.
 * Further tests cover a file system without user xattrs, look-ups of a single entry, and symlinks.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_mount.h"

namespace {
namespace fs = std::filesystem;

class DosAttributes : public ::testing::Test {
 public:
  std::uint8_t Attr(const std::string& path) {
    // Starts at 0xFF so that a failed call does not return something that looks like plausible
    // attributes.
    std::uint8_t a = 0xFF;
    EXPECT_EQ(dos::GetAttributes(path, a), dos::kOk) << path;
    return a;
  }
  timespec Mtime(const std::string& rel) {
    struct stat st;
    EXPECT_EQ(::stat(m.Host(rel).c_str(), &st), 0);
    return st.st_mtim;
  }
  // Sets access and modification time alike. It returns void because ASSERT_EQ leaves the function
  // with a plain return, which also means that a failure here does not stop the calling test by
  // itself.
  void SetMtime(const std::string& rel, timespec t) {
    timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, m.Host(rel).c_str(), times, 0), 0);
  }
  test::TempMachine m;
};

TEST_F(DosAttributes, ComeFromTheWineXattrAndThePermissions) {
  m.WriteFile("Plain.txt", "p");
  m.MakeDir("Dir");
  m.WriteFile("Hidden.txt", "h");
  // The xattr holds only 0x2, but the file reads as 0x22: a file whose archive bit was never
  // cleared has it set. Directories get no such bit, so HiddenDir stays 0x12.
  m.SetDosAttrib("Hidden.txt", 0x2);
  m.WriteFile("Both.txt", "b");
  m.SetDosAttrib("Both.txt", 0x6);
  m.WriteFile("Raw.txt", "r");
  m.SetXattr("Raw.txt", "user.DOSATTRIB", std::string(1, '\x02'));  // not Wine's text form
  m.WriteFile("Locked.txt", "l");
  // Mode 0404 has no write bit, which gives read-only: 0x20 | 0x01 = 0x21.
  fs::permissions(m.Host("Locked.txt"), fs::perms::owner_read | fs::perms::others_read);
  m.MakeDir("HiddenDir");
  m.SetDosAttrib("HiddenDir", 0x12);

  struct Case {
    const char* path;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {"C:\\PLAIN.TXT", 0x20}, {"C:\\DIR", 0x10},     {"C:\\HIDDEN.TXT", 0x22},
      {"C:\\BOTH.TXT", 0x26},  {"C:\\RAW.TXT", 0x20}, {"C:\\LOCKED.TXT", 0x21},
      {"C:\\HIDDENDIR", 0x12}, {"C:\\", 0x10},
  };
  for (const Case& c : cases) EXPECT_EQ(int(Attr(c.path)), int(c.attr)) << c.path;
  std::uint8_t a = 0;
  // A missing last name and a missing folder on the way are different errors.
  EXPECT_EQ(dos::GetAttributes("C:\\NONE.TXT", a), dos::kFileNotFound);
  EXPECT_EQ(dos::GetAttributes("C:\\NODIR\\X", a), dos::kPathNotFound);
}

TEST_F(DosAttributes, SettingWritesWhatWineReads) {
  m.WriteFile("F.txt", "f");
  ASSERT_EQ(
      dos::SetAttributes("C:\\F.TXT", dos::kAttrHidden | dos::kAttrSystem | dos::kAttrArchive),
      dos::kOk);
  EXPECT_EQ(m.GetXattr("F.txt", "user.DOSATTRIB"), "0x26");
  EXPECT_EQ(int(Attr("C:\\F.TXT")), 0x26);

  // Leaving out the archive bit must be remembered, since a file without any record would read it
  // as set: the result is 0x03, not 0x23.
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kAttrReadOnly | dos::kAttrHidden), dos::kOk);
  EXPECT_EQ(int(Attr("C:\\F.TXT")), 0x03);
  EXPECT_EQ(fs::status(m.Host("F.txt")).permissions() & fs::perms::all &
                (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
            fs::perms::none);

  // Clearing read-only gives the owner write access back.
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kAttrArchive), dos::kOk);
  EXPECT_EQ(int(Attr("C:\\F.TXT")), 0x20);
  EXPECT_NE(fs::status(m.Host("F.txt")).permissions() & fs::perms::owner_write, fs::perms::none);

  m.MakeDir("D");
  ASSERT_EQ(dos::SetAttributes("C:\\D", dos::kAttrDirectory | dos::kAttrHidden), dos::kOk);
  EXPECT_EQ(int(Attr("C:\\D")), 0x12);
  // With only the directory bit left there is nothing to store, so the xattr is removed rather
  // than written as a zero or 0x10.
  ASSERT_EQ(dos::SetAttributes("C:\\D", dos::kAttrDirectory), dos::kOk);
  EXPECT_EQ(int(Attr("C:\\D")), 0x10);
  EXPECT_EQ(m.GetXattr("D", "user.DOSATTRIB"), std::nullopt);  // as Wine's attrib -h leaves it
  EXPECT_EQ(dos::SetAttributes("C:\\NONE.TXT", 0), dos::kFileNotFound);
}

TEST_F(DosAttributes, ArchiveComesBackWhenTheFileChanges) {
  struct Case {
    const char* name;
    std::function<void(DosAttributes&)> change;
    bool archive;
  };
  // A change is told by size, mtime or inode, and each case below moves one of them while holding
  // the others where it can. The ctime cannot serve, because changing permissions or an unrelated
  // xattr moves it too, and that must leave the archive bit clear.
  const Case cases[] = {
      {"untouched", [](DosAttributes&) {}, false},
      {"permissions and xattrs changed only",
       [](DosAttributes& t) {
         fs::permissions(t.m.Host("Win.ini"), fs::perms::owner_exec, fs::perm_options::add);
         t.m.SetXattr("Win.ini", "user.other", "x");
       },
       false},
      {"rewritten, same size, new mtime",
       [](DosAttributes& t) {
         timespec old = t.Mtime("Win.ini");
         t.m.WriteFile("Win.ini", "[WINDOWS]\r\n");
         // The mtime is set five seconds on explicitly, since a rewrite right after the first one
         // could fall on the same timestamp.
         t.SetMtime("Win.ini", timespec{old.tv_sec + 5, old.tv_nsec});
       },
       true},
      {"rewritten, same mtime, new size",
       [](DosAttributes& t) {
         timespec old = t.Mtime("Win.ini");
         t.m.WriteFile("Win.ini", "[windows]\r\nload=app.exe\r\n");
         // Putting the old mtime back leaves the size as the visible difference.
         t.SetMtime("Win.ini", old);
       },
       true},
      {"new inode, same size, mtime and xattrs",
       [](DosAttributes& t) {
         timespec old = t.Mtime("Win.ini");
         t.m.WriteFile("New.ini", "[WINDOWS]\r\n");
         t.SetMtime("New.ini", old);
         // as a copy that keeps every xattr (cp -a) would leave it
         for (const char* name : {"user.DOSATTRIB", "user.sveltix.archive"}) {
           auto value = t.m.GetXattr("Win.ini", name);
           ASSERT_TRUE(value.has_value()) << name;
           t.m.SetXattr("New.ini", name, *value);
         }
         // The rename puts another inode under the old name. The copied archive record came from
         // the first file, so it must not count for this one.
         fs::rename(t.m.Host("New.ini"), t.m.Host("Win.ini"));
       },
       true},
      {"written through DOS, same size",
       [](DosAttributes&) {
         dos::File f;
         ASSERT_EQ(dos::OpenFile("C:\\WIN.INI", dos::OpenMode::kReadWrite, f), dos::kOk);
         std::size_t put = 0;
         // Writes the character the file already starts with, so neither size nor content differs;
         // the write alone brings the archive bit back.
         ASSERT_EQ(f.Write("[", 1, put), dos::kOk);
         ASSERT_EQ(f.Close(), dos::kOk);
       },
       true},
  };
  for (const Case& c : cases) {
    m.WriteFile("Win.ini", "[windows]\r\n");
    m.SetDosAttrib("Win.ini", 0x22);
    // Taking the current attributes and dropping one bit keeps hidden: 0x22 & ~0x20 = 0x02. The
    // check after it makes sure every case starts with archive clear, whatever the case before
    // left behind.
    ASSERT_EQ(dos::SetAttributes("C:\\WIN.INI", Attr("C:\\WIN.INI") & ~dos::kAttrArchive),
              dos::kOk);
    ASSERT_EQ(int(Attr("C:\\WIN.INI")), 0x02) << c.name;
    c.change(*this);
    EXPECT_EQ(int(Attr("C:\\WIN.INI")), c.archive ? 0x22 : 0x02) << c.name;
  }
}

TEST_F(DosAttributes, FileSystemWithoutUserXattrs) {
  auto mount = test::TestMount::Ramfs(m.Top() / "plain");
  // Mounting may not be possible where the tests run, so the test is skipped then, not failed.
  if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
  m.MapDriveTo('D', m.Top() / "plain");
  m.WriteFile("F.TXT", "f", 'D');
  m.MakeDir("SUB", 'D');
  EXPECT_EQ(int(Attr("D:\\F.TXT")), 0x20);
  EXPECT_EQ(int(Attr("D:\\SUB")), 0x10);
  // Hidden has nowhere to be kept here, so the call must fail openly instead of reporting success
  // and losing the bit. Reading still works and gives the defaults.
  EXPECT_EQ(dos::SetAttributes("D:\\F.TXT", dos::kAttrHidden), dos::kAccessDenied);
  EXPECT_EQ(int(Attr("D:\\F.TXT")), 0x20);
}

}  // namespace

TEST_F(DosAttributes, EntryOfTakesTheNameAsItStands) {
  m.WriteFile("APP/A B.TXT", "12345");
  m.WriteFile("APP/A", "other");
  m.MakeDir("APP/SUB");
  m.SetDosAttrib("APP/SUB", 0x12);
  dos::DirEntry e;
  ASSERT_EQ(dos::EntryOf("C:\\app\\a b.txt", e), dos::kOk);
  // The name comes back as it was asked for, not in the host's spelling "A B.TXT". Both files hold
  // five bytes, so the name, not the size, shows that the look-up did not stop at the space and
  // take "A".
  EXPECT_EQ(e.name, "a b.txt");
  EXPECT_EQ(int(e.attr), 0x20);
  EXPECT_EQ(e.size, 5u);
  ASSERT_EQ(dos::EntryOf("C:\\APP\\SUB", e), dos::kOk);
  EXPECT_EQ(int(e.attr), 0x12);
  EXPECT_EQ(e.size, 0u);
  // A wildcard is no pattern here: nothing is named "A*".
  EXPECT_EQ(dos::EntryOf("C:\\APP\\A*", e), dos::kFileNotFound);
  EXPECT_EQ(dos::EntryOf("C:\\APP\\NONE", e), dos::kFileNotFound);
  EXPECT_EQ(dos::EntryOf("C:\\NODIR\\X", e), dos::kPathNotFound);
}

namespace {

// A symlink in a directory keeps no attributes of its own and lends none
// from its target: it reads as the defaults, clearing its archive bit is a
// success that writes nothing, and nothing ever reaches the target (its
// xattrs and its ctime stay as they were).
TEST_F(DosAttributes, SymlinksReadAsTheDefaultsAndNothingIsWrittenThroughThem) {
  m.WriteFile("Other.txt", "target");
  m.SetDosAttrib("Other.txt", 0x06);
  m.MakeDir("Data");
  m.SetDosAttrib("Data", 0x12);
  m.MakeDir("Windows");
  // The link targets are relative to the link's own folder, Windows, hence the "../".
  fs::create_symlink("../Other.txt", m.Host("Windows/Link.txt"));
  fs::create_directory_symlink("../Data", m.Host("Windows/LinkDir"));
  auto ctimeOf = [&](const std::string& rel) {
    struct stat st;
    EXPECT_EQ(::stat(m.Host(rel).c_str(), &st), 0);
    return std::pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  };
  // Taken after the setup, because setting the xattrs moves the ctime as well. From here on a
  // write, a permission change or an xattr change on a target would show, even one later undone.
  const auto fileCtime = ctimeOf("Other.txt");
  const auto dirCtime = ctimeOf("Data");

  // The target carries 0x06 and Data carries 0x12, but neither shows through the link.
  EXPECT_EQ(Attr("C:\\WINDOWS\\LINK.TXT"), 0x20);
  EXPECT_EQ(Attr("C:\\WINDOWS\\LINKDIR"), 0x10);
  dos::DirEntry e;
  ASSERT_EQ(dos::EntryOf("C:\\WINDOWS\\LINK.TXT", e), dos::kOk);
  EXPECT_EQ(int(e.attr), 0x20);
  EXPECT_EQ(e.size, 6u);  // the size is what a copy through the link reads
  dos::SearchRec rec;
  ASSERT_EQ(dos::FindFirst("C:\\WINDOWS\\LINK.TXT", dos::kAttrAnyFile, rec), dos::kOk);
  EXPECT_EQ(int(rec.attr), 0x20);

  // Setting succeeds when the value differs from the defaults in the archive bit at most; hidden,
  // system or read-only would need storing and are refused. "stays" is what a read gives
  // afterwards: even the successful 0x00 still reads as 0x20.
  const struct {
    const char* path;
    std::uint8_t attr;
    dos::DosError result;
    std::uint8_t stays;
  } sets[] = {
      {"C:\\WINDOWS\\LINK.TXT", 0x00, dos::kOk, 0x20},  // the before run's archive clearing
      {"C:\\WINDOWS\\LINK.TXT", 0x20, dos::kOk, 0x20},
      {"C:\\WINDOWS\\LINK.TXT", 0x02, dos::kAccessDenied, 0x20},
      {"C:\\WINDOWS\\LINK.TXT", 0x01, dos::kAccessDenied, 0x20},
      {"C:\\WINDOWS\\LINKDIR", 0x10, dos::kOk, 0x10},
      {"C:\\WINDOWS\\LINKDIR", 0x14, dos::kAccessDenied, 0x10},
  };
  for (const auto& s : sets) {
    EXPECT_EQ(dos::SetAttributes(s.path, s.attr), s.result) << s.path << " " << int(s.attr);
    EXPECT_EQ(Attr(s.path), s.stays) << s.path << " " << int(s.attr);
  }
  EXPECT_EQ(m.GetXattr("Other.txt", "user.DOSATTRIB"), "0x6");
  EXPECT_EQ(m.GetXattr("Other.txt", "user.sveltix.archive"), std::nullopt);
  EXPECT_EQ(m.GetXattr("Data", "user.DOSATTRIB"), "0x12");
  EXPECT_EQ(ctimeOf("Other.txt"), fileCtime);
  EXPECT_EQ(ctimeOf("Data"), dirCtime);
  // Asked for by its own name, the target still shows its stored bits: 0x06 | 0x20 = 0x26.
  EXPECT_EQ(Attr("C:\\OTHER.TXT"), 0x26);
}

}  // namespace
