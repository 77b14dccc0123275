/*
 * Runs the DOS file calls against real host files and compares the returned errors with what then
 * lies on the host. A test sets files up through the temporary machine, acts through dos:: calls
 * with DOS paths, and looks at the result from the host side, so a mistake shared by the layer's
 * reads and writes still shows. Most of the ground is naming, refusals, links and escaped names;
 * then come buffered text reading and writing, and last the limits set by the process or the disk.
 * Those last tests change process or mount state, so their order of set-up and restoring matters.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_mount.h"

namespace {
namespace fs = std::filesystem;

// Creates, writes once and closes, stopping at the first failure, since a DosError tests true when
// it holds one. The result of Close is passed on too, because an error may show only there. The
// count in put is not returned; callers check the host file instead.
dos::DosError WriteWhole(const std::string& path, const std::string& bytes) {
  dos::File f;
  if (dos::DosError e = dos::CreateFile(path, f)) return e;
  std::size_t put = 0;
  if (dos::DosError e = f.Write(bytes.data(), bytes.size(), put)) return e;
  return f.Close();
}

// AtEnd is asked before every read, so an empty file gives no lines rather than one empty line,
// and a last line without an ending still counts. The checks are EXPECT because ASSERT needs a
// function returning void.
std::vector<std::string> ReadLines(const std::string& path) {
  dos::TextReader r;
  std::vector<std::string> lines;
  EXPECT_EQ(r.Open(path), dos::kOk) << path;
  while (!r.AtEnd()) {
    std::string line;
    EXPECT_EQ(r.ReadLine(line), dos::kOk);
    lines.push_back(line);
  }
  EXPECT_EQ(r.Close(), dos::kOk);
  return lines;
}

class DosFiles : public ::testing::Test {
 protected:
  test::TempMachine m;
};

TEST_F(DosFiles, CreateWriteReadKeepsTheNameAsGiven) {
  m.MakeDir("Windows");
  // The directory is found without regard to case, but the last component is new and must reach
  // the host exactly as spelled here.
  ASSERT_EQ(WriteWhole("C:\\WINDOWS\\NewFile.Txt", "hello"), dos::kOk);
  EXPECT_EQ(m.ReadFile("Windows/NewFile.Txt"), "hello");

  // Recreating through another spelling truncates the same file.
  ASSERT_EQ(WriteWhole("c:\\windows\\NEWFILE.TXT", "hi"), dos::kOk);
  EXPECT_EQ(m.ReadFile("Windows/NewFile.Txt"), "hi");
  EXPECT_FALSE(m.Exists("Windows/NEWFILE.TXT"));

  dos::File f;
  ASSERT_EQ(dos::OpenFile("C:\\windows\\newfile.txt", dos::OpenMode::kRead, f), dos::kOk);
  char buffer[16];
  std::size_t got = 0;
  // Asking for 16 bytes of a 2-byte file is no error: got tells how many came.
  ASSERT_EQ(f.Read(buffer, sizeof buffer, got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), "hi");
  // At the end of the file a read still succeeds, and only the zero count marks the end.
  ASSERT_EQ(f.Read(buffer, sizeof buffer, got), dos::kOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f.Close(), dos::kOk);
  // The first Close ended the handle, so closing again and reading both report kInvalidHandle.
  EXPECT_EQ(f.Close(), dos::kInvalidHandle);
  EXPECT_EQ(f.Read(buffer, 1, got), dos::kInvalidHandle);

  std::uint64_t size = 0;
  EXPECT_EQ(dos::FileSize("C:\\WINDOWS\\NEWFILE.TXT", size), dos::kOk);
  // 2 is the length of "hi"; 5 would mean that the second create had not truncated "hello".
  EXPECT_EQ(size, 2u);
}

TEST_F(DosFiles, RefusesWhatDosRefuses) {
  m.WriteFile("Locked.txt", "x");
  // This replaces the mode, leaving no write bit, which the LOCKED.TXT rows below expect to see as
  // kAccessDenied.
  fs::permissions(m.Host("Locked.txt"), fs::perms::owner_read | fs::perms::group_read);
  m.WriteFile("Dir/Inner.txt", "y");
  dos::File f;
  struct Case {
    const char* what;
    dos::DosError got;
    dos::DosError want;
  };
  std::uint64_t size = 0;
  // The calls run here, in row order, while the array is being built; the loop below only
  // compares. A missing last component gives kFileNotFound and a missing directory before it
  // kPathNotFound, except for rmdir, where a missing target is itself a missing path.
  const Case cases[] = {
      {"open missing", dos::OpenFile("C:\\MISSING.TXT", dos::OpenMode::kRead, f),
       dos::kFileNotFound},
      {"open in missing dir", dos::OpenFile("C:\\NODIR\\A.TXT", dos::OpenMode::kRead, f),
       dos::kPathNotFound},
      {"open a directory", dos::OpenFile("C:\\DIR", dos::OpenMode::kRead, f), dos::kAccessDenied},
      {"write a read-only file", dos::OpenFile("C:\\LOCKED.TXT", dos::OpenMode::kReadWrite, f),
       dos::kAccessDenied},
      {"truncate a read-only file", dos::CreateFile("C:\\LOCKED.TXT", f), dos::kAccessDenied},
      {"create in missing dir", dos::CreateFile("C:\\NODIR\\A.TXT", f), dos::kPathNotFound},
      {"delete missing", dos::DeleteFile("C:\\MISSING.TXT"), dos::kFileNotFound},
      {"delete read-only", dos::DeleteFile("C:\\LOCKED.TXT"), dos::kAccessDenied},
      {"delete a directory", dos::DeleteFile("C:\\DIR"), dos::kAccessDenied},
      {"rename missing", dos::RenameFile("C:\\MISSING.TXT", "C:\\B.TXT"), dos::kFileNotFound},
      {"rename onto existing", dos::RenameFile("C:\\DIR\\INNER.TXT", "C:\\LOCKED.TXT"),
       dos::kAccessDenied},
      {"mkdir existing", dos::MakeDirectory("C:\\DIR"), dos::kAccessDenied},
      {"mkdir in missing dir", dos::MakeDirectory("C:\\NODIR\\SUB"), dos::kPathNotFound},
      {"rmdir not empty", dos::RemoveDirectory("C:\\DIR"), dos::kAccessDenied},
      {"rmdir missing", dos::RemoveDirectory("C:\\NODIR"), dos::kPathNotFound},
      {"rmdir the root", dos::RemoveDirectory("C:\\"), dos::kAccessDenied},
      {"size of missing", dos::FileSize("C:\\MISSING.TXT", size), dos::kFileNotFound},
  };
  // The row's text is printed because the failing line would be the same for every row.
  for (const Case& c : cases) EXPECT_EQ(c.got.code, c.want.code) << c.what;
  // The refused truncate, delete and rename must have left the contents alone, and the file must
  // still open for reading.
  EXPECT_EQ(m.ReadFile("Locked.txt"), "x");
  EXPECT_EQ(dos::OpenFile("C:\\LOCKED.TXT", dos::OpenMode::kRead, f), dos::kOk);
}

TEST_F(DosFiles, RenameDeleteAndDirectories) {
  m.MapDrive('D');
  m.WriteFile("Old.txt", "1");
  // Source and target name the same entry without case, so this must not be refused like a rename
  // onto another existing file.
  EXPECT_EQ(dos::RenameFile("C:\\old.txt", "C:\\OLD.TXT"), dos::kOk);  // only the spelling
  EXPECT_TRUE(m.Exists("OLD.TXT"));
  EXPECT_FALSE(m.Exists("Old.txt"));
  // The refusal leaves the file on C:, where the rename into Sub below still needs it.
  EXPECT_EQ(dos::RenameFile("C:\\OLD.TXT", "D:\\OLD.TXT"), dos::kNotSameDevice);
  EXPECT_EQ(dos::MakeDirectory("C:\\Sub"), dos::kOk);
  EXPECT_EQ(dos::RenameFile("C:\\OLD.TXT", "C:\\SUB\\New.txt"), dos::kOk);
  EXPECT_EQ(m.ReadFile("Sub/New.txt"), "1");
  EXPECT_EQ(dos::DeleteFile("C:\\SUB\\NEW.TXT"), dos::kOk);
  EXPECT_FALSE(m.Exists("Sub/New.txt"));
  // Succeeds only because the delete above emptied the directory.
  EXPECT_EQ(dos::RemoveDirectory("C:\\SUB"), dos::kOk);
  EXPECT_FALSE(m.Exists("Sub"));
}

// What a look-up learnt on its way answers the calls only where it is what
// the host would answer: a link's size is its target's, a name taken in
// another spelling or by a dangling link is taken, and a file made through
// a dangling link is made where the link leads, with the archive bit.
TEST_F(DosFiles, LinksAndOtherSpellingsAreAnsweredAsTheHostAnswers) {
  m.WriteFile("Dir/Target.txt", "12345");
  m.WriteFile("Dir/Mover.txt", "m");
  fs::create_symlink(m.Host("Dir/Target.txt"), m.Host("Dir/Link.txt"));
  // Gone.txt does not exist yet, so this link dangles until the create through it further down.
  fs::create_symlink(m.Host("Dir/Gone.txt"), m.Host("Dir/Dangling.txt"));
  std::uint64_t size = 0;
  EXPECT_EQ(dos::FileSize("C:\\DIR\\LINK.TXT", size), dos::kOk);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(dos::FileSize("C:\\DIR\\DANGLING.TXT", size), dos::kFileNotFound);
  // Both targets are taken, one by Target.txt in another spelling and one by the link itself,
  // although nothing lies behind that link.
  EXPECT_EQ(dos::RenameFile("C:\\DIR\\MOVER.TXT", "C:\\DIR\\target.TXT"), dos::kAccessDenied);
  EXPECT_EQ(dos::RenameFile("C:\\DIR\\MOVER.TXT", "C:\\DIR\\Dangling.txt"), dos::kAccessDenied);
  EXPECT_EQ(m.ReadFile("Dir/Mover.txt"), "m");
  ASSERT_EQ(WriteWhole("C:\\DIR\\DANGLING.TXT", "made"), dos::kOk);
  EXPECT_EQ(m.ReadFile("Dir/Gone.txt"), "made");
  ASSERT_EQ(WriteWhole("C:\\DIR\\Fresh.txt", "new"), dos::kOk);
  std::uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\DIR\\FRESH.TXT", attr), dos::kOk);
  // Equality, not a bit test: a fresh file must carry the archive bit and no other.
  EXPECT_EQ(attr, dos::kAttrArchive);
  EXPECT_EQ(dos::GetAttributes("C:\\DIR\\NOWHERE.TXT", attr), dos::kFileNotFound);
}

// A file found under an escaped name is the same host file for every call,
// and a file made under an escaped name gets the escape's bytes.
TEST_F(DosFiles, EscapedNamesWorkInEveryCall) {
  const std::string hostName = "\xC5\x91.dll";  // no CP437 form
  // The bytes C5 91 are written as one escape between bars, while the plain ".dll" stays as it is.
  const std::string dosName = "C:\\WINDOWS\\|C591|.dll";
  m.WriteFile("Windows/" + hostName, "dll");
  dos::SearchRec rec;
  ASSERT_EQ(dos::FindFirst("C:\\WINDOWS\\*.DLL", dos::kAttrAnyFile, rec), dos::kOk);
  EXPECT_EQ("C:\\WINDOWS\\" + rec.name, dosName);

  dos::DirEntry entry;
  ASSERT_EQ(dos::EntryOf(dosName, entry), dos::kOk);
  EXPECT_EQ(entry.size, 3u);
  ASSERT_EQ(dos::SetAttributes(dosName, dos::kAttrHidden), dos::kOk);
  std::uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes(dosName, attr), dos::kOk);
  EXPECT_EQ(attr, dos::kAttrHidden);
  // The attributes live in an extended attribute of the host file as hexadecimal text, so this
  // checks the stored form as well as the value read back.
  EXPECT_EQ(m.GetXattr("Windows/" + hostName, "user.DOSATTRIB"), "0x2");
  ASSERT_EQ(dos::SetAttributes(dosName, dos::kAttrArchive), dos::kOk);
  EXPECT_EQ(ReadLines(dosName), (std::vector<std::string>{"dll"}));

  // Renamed to another escaped name, copied by hand, deleted.
  ASSERT_EQ(dos::RenameFile(dosName, "C:\\WINDOWS\\new|0A|line"), dos::kOk);
  EXPECT_EQ(m.ReadFile("Windows/new\nline"), "dll");
  EXPECT_FALSE(m.Exists("Windows/" + hostName));
  // Two escapes of three bytes each, side by side, must give six host bytes with nothing between
  // them.
  ASSERT_EQ(WriteWhole("C:\\WINDOWS\\|E697A5||E69CAC|.dll", "copy"), dos::kOk);
  EXPECT_EQ(m.ReadFile("Windows/\xE6\x97\xA5\xE6\x9C\xAC.dll"), "copy");
  // The plain letters around an escape still match without case: NEW and LINE find "new" and
  // "line".
  EXPECT_EQ(dos::DeleteFile("C:\\WINDOWS\\NEW|0A|LINE"), dos::kOk);
  EXPECT_FALSE(m.Exists("Windows/new\nline"));
  EXPECT_EQ(dos::DeleteFile("C:\\WINDOWS\\|E697A5||E69CAC|.DLL"), dos::kOk);
  // With both files deleted, the search must come up empty.
  EXPECT_EQ(dos::FindFirst("C:\\WINDOWS\\*.*", 32, rec), dos::kNoMoreFiles);
}

TEST_F(DosFiles, TextLinesEndAtLfOrCrLfAndAreCutAt255) {
  const std::string x255(255, 'x');
  const std::string huge(20000, 'h');  // longer than the reader's buffer
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // At most 255 characters of a line are kept and the rest is dropped up to its end: 255 x's and
  // OVERFLOW give the x's, then "next". An ending right after the 255th character closes that line
  // and adds no empty one. With 254 characters the CR would be the 255th, yet it must not end up
  // in the text.
  const Case cases[] = {
      {"mixed ends", "a\r\nb\nc", {"a", "b", "c"}},
      {"final end", "a\r\n", {"a"}},
      {"empty lines", "\r\n\n", {"", ""}},
      {"lone CR is text", "a\rb\n", {"a\rb"}},
      {"254 and CR LF", std::string(254, 'y') + "\r\nz", {std::string(254, 'y'), "z"}},
      {"255 exactly", x255 + "\r\nz", {x255, "z"}},
      {"cut and skipped", x255 + "OVERFLOW\r\nnext", {x255, "next"}},
      {"CR as 256th char", x255 + "\rQ\nnext", {x255, "next"}},
      {"huge line", huge + "\r\nend", {std::string(255, 'h'), "end"}},
      {"ctrl-z ends text", "one\r\n\x1Atwo\r\n", {"one"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    m.WriteFile("T.TXT", c.bytes);
    EXPECT_EQ(ReadLines("C:\\T.TXT"), c.lines) << c.name;
  }
}

TEST_F(DosFiles, TextReaderGivesCharactersAndEmptyLinesAtTheEnd) {
  m.WriteFile("T.TXT", "ab\r\n");
  dos::TextReader r;
  ASSERT_EQ(r.Open("C:\\T.TXT"), dos::kOk);
  std::string got;
  // The file holds four bytes, so the fifth read is past its end; it succeeds and gives \x1A.
  for (int i = 0; i < 5; ++i) {
    char c = 0;
    ASSERT_EQ(r.ReadChar(c), dos::kOk);
    got += c;
  }
  EXPECT_EQ(got, "ab\r\n\x1A");
  EXPECT_TRUE(r.AtEnd());
  // The old text shows that a read at the end clears the line instead of leaving it untouched.
  std::string line = "stale";
  EXPECT_EQ(r.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "");
  EXPECT_EQ(r.Close(), dos::kOk);
  EXPECT_EQ(r.ReadLine(line), dos::kFileNotOpen);
  // The closed reader can be opened again, and here reports the missing file.
  EXPECT_EQ(r.Open("C:\\NONE.TXT"), dos::kFileNotFound);
}

TEST_F(DosFiles, TextWriterEndsLinesWithCrLf) {
  dos::TextWriter w;
  EXPECT_EQ(w.WriteLine("early"), dos::kFileNotOpen);
  ASSERT_EQ(w.Create("C:\\OUT.TXT"), dos::kOk);
  std::string expected;
  for (int i = 0; i < 3000; ++i) {  // more than one buffer
    std::string line = "line " + std::to_string(i);
    ASSERT_EQ(w.WriteLine(line), dos::kOk);
    expected += line + "\r\n";
  }
  // Write adds no line ending, so "tail" must be the very last text in the file.
  ASSERT_EQ(w.Write("tail"), dos::kOk);
  expected += "tail";
  // Closing comes before the comparison because text may still be waiting in the buffer.
  ASSERT_EQ(w.Close(), dos::kOk);
  EXPECT_EQ(m.ReadFile("OUT.TXT"), expected);
}

TEST_F(DosFiles, TooManyOpenFilesGives4) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  m.WriteFile("A.TXT", "a");
  // Keeps every opened file open until the test ends; 64 is more than the limit of 32, so the loop
  // must run into it.
  std::vector<dos::File> files(64);
  rlimit low = old;
  // Only the soft limit is lowered, so it can be raised again without privileges.
  low.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  dos::DosError last;
  for (dos::File& f : files) {
    last = dos::OpenFile("C:\\A.TXT", dos::OpenMode::kRead, f);
    if (last) break;
  }
  // The limit holds for the whole process, so it is restored before the result is checked.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(last, dos::kTooManyOpenFiles);
}

TEST_F(DosFiles, FullDiskGives101WithTheBytesThatFit) {
  auto mount = test::TestMount::SmallTmpfs(m.Top() / "floppy", 64 * 1024);
  if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
  m.MapDriveTo('A', m.Top() / "floppy");

  dos::File f;
  ASSERT_EQ(dos::CreateFile("A:\\BIG.DAT", f), dos::kOk);
  const std::string block(256 * 1024, 'b');
  std::size_t put = 0;
  // 256 KiB cannot fit on a 64 KiB disk: the call fails, but put still counts the bytes that were
  // written, and the host file must have that size.
  EXPECT_EQ(f.Write(block.data(), block.size(), put), dos::kDiskWriteFault);
  EXPECT_LT(put, block.size());
  f.Close();
  EXPECT_EQ(fs::file_size(m.Top() / "floppy" / "BIG.DAT"), put);

  // Frees the space, so that the text writer starts on an empty disk.
  ASSERT_EQ(dos::DeleteFile("A:\\BIG.DAT"), dos::kOk);
  dos::TextWriter w;
  ASSERT_EQ(w.Create("A:\\LIST.TXT"), dos::kOk);
  dos::DosError failure;
  // A line takes 26 characters plus CR LF, 28 bytes, so 20000 of them make 560000 bytes, far more
  // than the disk holds.
  for (int i = 0; i < 20000 && failure.ok(); ++i)
    failure = w.WriteLine("a line that fills the disk");
  dos::DosError closed = w.Close();
  // The writer is buffered, so the fault may show in a WriteLine or only when Close writes the
  // rest; either will do.
  EXPECT_EQ(failure.ok() ? closed : failure, dos::kDiskWriteFault);
}

TEST_F(DosFiles, WriteProtectedDiskGives150) {
  m.MapDrive('A');
  // Has to be written before the mount below makes the drive read-only.
  m.WriteFile("OLD.TXT", "old", 'A');
  auto mount = test::TestMount::ReadOnlyBind(m.DriveRoot('A'));
  if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
  dos::File f;
  // A protected disk has its own error, distinct from the kAccessDenied of a read-only file.
  EXPECT_EQ(dos::CreateFile("A:\\NEW.TXT", f), dos::kWriteProtected);
  EXPECT_EQ(dos::OpenFile("A:\\OLD.TXT", dos::OpenMode::kReadWrite, f), dos::kWriteProtected);
  EXPECT_EQ(dos::DeleteFile("A:\\OLD.TXT"), dos::kWriteProtected);
  EXPECT_EQ(dos::MakeDirectory("A:\\SUB"), dos::kWriteProtected);
  EXPECT_EQ(dos::SetAttributes("A:\\OLD.TXT", dos::kAttrHidden), dos::kWriteProtected);
  EXPECT_EQ(dos::OpenFile("A:\\OLD.TXT", dos::OpenMode::kRead, f), dos::kOk);
}

TEST_F(DosFiles, VerifiedWritesStillCloseCleanly) {
  dos::SetVerify(true);
  EXPECT_TRUE(dos::Verify());
  EXPECT_EQ(WriteWhole("C:\\V.TXT", "verified"), dos::kOk);
  // The setting belongs to no file, so it is switched off again; the checks above are EXPECT,
  // which lets a failure still reach this line.
  dos::SetVerify(false);
  EXPECT_EQ(m.ReadFile("V.TXT"), "verified");
}

}  // namespace
