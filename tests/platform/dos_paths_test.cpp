/*
 * Checks how DOS paths turn into host paths and back. Most tests build a small tree or drive map,
 * resolve a path with HostPath, and compare the host path or the error. They cover matching
 * without case, going up with "..", links, drive letters and escaped names. The reverse direction,
 * from host path to DOS name, depends on which mapped drive lies closest to the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

class DosPaths : public ::testing::Test {
 protected:
  // The names are in mixed case, so the upper-case paths in the tests can only be found by
  // matching without case.
  void SetUp() override {
    m.WriteFile("Windows/System/Win.Ini", "[windows]\r\n");
    m.MakeDir("Windows/Temp");
  }
  test::TempMachine m;
};

TEST_F(DosPaths, ResolvesWithDosRules) {
  struct Case {
    const char* dos;
    const char* host;  // relative to C:'s root
  };
  // Going up stops at the root: from WINDOWS\TEMP two ".." reach it and the third stays there.
  const Case cases[] = {
      {"C:\\WINDOWS\\SYSTEM\\WIN.INI", "Windows/System/Win.Ini"},
      {"c:/windows//system\\win.ini", "Windows/System/Win.Ini"},
      {"\\WINDOWS\\.\\SYSTEM\\..\\SYSTEM\\WIN.INI", "Windows/System/Win.Ini"},
      {"WINDOWS\\SYSTEM\\WIN.INI", "Windows/System/Win.Ini"},  // from the current drive's root
      {"C:\\..\\..\\WINDOWS", "Windows"},                      // clamped at the root
      {"C:\\WINDOWS\\TEMP\\..\\..\\..", ""},
      {"C:\\", ""},
      {"C:", ""},
      {"C:\\WINDOWS\\NewFile.Txt", "Windows/NewFile.Txt"},  // a new name keeps its spelling
  };
  for (const Case& c : cases) {
    fs::path host;
    ASSERT_EQ(dos::HostPath(c.dos, host), dos::kOk) << c.dos;
    // Both sides are canonicalised as far as they exist, because one row names a file that is not
    // there yet.
    EXPECT_EQ(fs::weakly_canonical(host), fs::weakly_canonical(m.Host(c.host))) << c.dos;
  }
}

TEST_F(DosPaths, GivesTheDosErrorOfEachFailure) {
  // A: is mapped to a directory that does not exist, which is "not ready"; Q: has no mapping at
  // all, which is "invalid drive".
  m.MapDriveTo('A', m.Top() / "no-diskette");
  struct Case {
    const char* dos;
    dos::DosError error;
  };
  // The place of a bad component decides the error: a wildcard in a directory part gives
  // kPathNotFound, one in the last part kFileNotFound.
  const Case cases[] = {
      {"C:\\NOPE\\X.TXT", dos::kPathNotFound},
      {"C:\\WINDOWS\\SYSTEM\\WIN.INI\\X", dos::kPathNotFound},  // a file is no directory
      {"C:\\WIN?\\X", dos::kPathNotFound},
      {"C:\\WINDOWS\\WIN*.INI", dos::kFileNotFound},
      {"C:\\WINDOWS\\A:B", dos::kFileNotFound},
      {"C:\\WINDOWS\\TAB\tNAME", dos::kFileNotFound},
      {"Q:\\X", dos::kInvalidDrive},
      {"A:\\X", dos::kDriveNotReady},
      {"A:", dos::kDriveNotReady},
  };
  for (const Case& c : cases) {
    fs::path host;
    EXPECT_EQ(dos::HostPath(c.dos, host).code, c.error.code) << c.dos;
  }
}

TEST_F(DosPaths, PrefersTheExactSpellingAmongCaseTwins) {
  m.WriteFile("Windows/readme.txt", "lower");
  m.WriteFile("Windows/README.TXT", "upper");
  fs::path host;
  ASSERT_EQ(dos::HostPath("C:\\WINDOWS\\README.TXT", host), dos::kOk);
  EXPECT_EQ(host.filename(), "README.TXT");
  ASSERT_EQ(dos::HostPath("C:\\WINDOWS\\readme.txt", host), dos::kOk);
  EXPECT_EQ(host.filename(), "readme.txt");
  // Neither twin is spelled this way, so byte order decides: 'R' (0x52) sorts before 'r' (0x72).
  ASSERT_EQ(dos::HostPath("C:\\WINDOWS\\ReadMe.Txt", host), dos::kOk);
  EXPECT_EQ(host.filename(), "README.TXT");  // the first in byte order, every time
}

TEST_F(DosPaths, SymlinksCannotLeaveTheDrive) {
  fs::path outside = m.Top() / "outside";
  fs::create_directories(outside);
  {
    // The file really exists, so the errors below come from the link leading outside and not from
    // a missing target.
    std::FILE* f = std::fopen((outside / "secret.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  fs::create_directory_symlink(outside, m.Host("Out"));
  fs::create_symlink(outside / "planted.txt", m.Host("Dangle"));
  fs::create_directory_symlink(m.Host("Windows"), m.Host("Inside"));

  fs::path host;
  // A link leading outside is a missing directory when the path goes on through it, but access
  // denied when it is the last component.
  EXPECT_EQ(dos::HostPath("C:\\OUT\\SECRET.TXT", host), dos::kPathNotFound);
  EXPECT_EQ(dos::HostPath("C:\\OUT", host), dos::kAccessDenied);
  dos::File file;
  EXPECT_EQ(dos::OpenFile("C:\\OUT\\SECRET.TXT", dos::OpenMode::kRead, file), dos::kPathNotFound);
  EXPECT_EQ(dos::CreateFile("C:\\DANGLE", file), dos::kAccessDenied);
  // The refused create must not have made the link's target outside the drive.
  EXPECT_FALSE(fs::exists(outside / "planted.txt"));

  // A link that stays inside the drive works like a directory, and ".."
  // goes back the way the DOS path came.
  ASSERT_EQ(dos::HostPath("C:\\INSIDE\\SYSTEM\\WIN.INI", host), dos::kOk);
  EXPECT_EQ(fs::canonical(host), fs::canonical(m.Host("Windows/System/Win.Ini")));
  ASSERT_EQ(dos::HostPath("C:\\INSIDE\\..\\OUT2", host), dos::kOk);
  EXPECT_EQ(host.parent_path(), fs::canonical(m.DriveRoot()));
}

TEST_F(DosPaths, RelativePathsFollowTheCurrentDrive) {
  fs::path d = m.MapDrive('D');
  // The letter is given in lower case and reported in upper case.
  dos::SetCurrentDrive('d');
  EXPECT_EQ(dos::CurrentDrive(), 'D');
  fs::path host;
  ASSERT_EQ(dos::HostPath("\\X.TXT", host), dos::kOk);
  EXPECT_EQ(host, fs::canonical(d) / "X.TXT");
  // The current drive is set through a free function, not kept in this fixture, so it is put back.
  dos::SetCurrentDrive('C');
}

TEST_F(DosPaths, DriveMapListsEntriesAndImplicitZ) {
  m.MapDriveTo('A', m.Top() / "no-diskette");
  std::string letters;
  for (const dos::Drive& d : dos::Drives()) letters += d.letter;
  // A: is listed although its directory is missing, and Z: although nothing here mapped it.
  EXPECT_EQ(letters, "ACZ");
  // An explicit Z: takes the place of the implicit one, so the letter must not appear twice.
  m.MapDriveTo('Z', m.Top());
  letters.clear();
  for (const dos::Drive& d : dos::Drives()) letters += d.letter;
  EXPECT_EQ(letters, "ACZ");
}

TEST_F(DosPaths, HostPathsGetTheirDosNamesThroughTheDeepestDrive) {
  // D: now lies inside C:, so files under Windows can be named through both; the deeper drive must
  // win.
  m.MapDriveTo('D', m.Host("Windows"));
  EXPECT_EQ(dos::DosPathOf(m.Host("Windows/System/Win.Ini")), "D:\\System\\Win.Ini");
  EXPECT_EQ(dos::DosPathOf(m.Host("Windows")), "D:\\");
  // This file was never made: a DOS name is given to a path whether or not the entry exists.
  EXPECT_EQ(dos::DosPathOf(m.Host("Other.txt")), "C:\\Other.txt");
  auto outside = dos::DosPathOf("/usr/bin");
  ASSERT_TRUE(outside.has_value());
  // Neither C: nor D: covers this path, so it falls to the implicit Z:, which starts at the host's
  // root.
  EXPECT_EQ(*outside, "Z:\\usr\\bin");
  // The two UTF-8 bytes of the accented letter become its single CP437 byte; the emoji has none,
  // so its four bytes go into one escape.
  EXPECT_EQ(dos::DosPathOf(m.Host("caf\xC3\xA9.txt")), "C:\\caf\x82.txt");
  EXPECT_EQ(dos::DosPathOf(m.Host("emoji\xF0\x9F\x98\x80/a\nb")), "C:\\emoji|F09F9880|\\a|0A|b");
}

// Host names with no DOS form of their own: escaped components reach the
// very same host bytes, in any component, while the plain parts around them
// still match without case; escapes that could spell something else are
// invalid names.
TEST_F(DosPaths, EscapedComponentsReachTheirExactHostBytes) {
  m.WriteFile("Windows/\xC3\xA5\xC5\x91/\xE6\x97\xA5\xE6\x9C\xAC.dll", "nihon");
  m.WriteFile("Windows/a\nb", "newline");
  m.WriteFile("Windows/bad\xFF.txt", "not utf-8");
  // The host name itself looks like an escape, so its bars have to be escaped: PIPE|7C|41|7C|
  // gives "pipe", a bar, "41" and a bar, where a plain |41| would mean 'A'.
  m.WriteFile("Windows/pipe|41|", "a real pipe");
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case cases[] = {
      {"C:\\WINDOWS\\\x86|C591|\\|E697A5||E69CAC|.DLL",
       "Windows/\xC3\xA5\xC5\x91/\xE6\x97\xA5\xE6\x9C\xAC.dll"},
      {"C:\\WINDOWS\\A|0A|B", "Windows/a\nb"},
      {"C:\\WINDOWS\\BAD|FF|.TXT", "Windows/bad\xFF.txt"},
      {"C:\\WINDOWS\\PIPE|7C|41|7C|", "Windows/pipe|41|"},
      {"C:\\WINDOWS\\|41|NEW", "Windows/ANEW"},       // a new name: the bytes of the escape
      {"C:\\WINDOWS\\NEW|E282AC|", "Windows/NEW\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    fs::path host;
    ASSERT_EQ(dos::HostPath(c.dos, host), dos::kOk) << c.dos;
    // Only the Windows directory is canonicalised; the rest is joined on as written, so the names
    // below it are compared byte for byte.
    EXPECT_EQ(host, fs::weakly_canonical(m.Host("Windows")) / fs::path(c.host).lexically_relative("Windows"))
        << c.dos;
  }
  // An escape that does not decode is an invalid name, not plain text. |2E||2E| would spell "..",
  // and as it stands before \X it counts as a bad directory, hence kPathNotFound.
  const struct {
    const char* dos;
    dos::DosError error;
  } refused[] = {
      {"C:\\WINDOWS\\A|0a|B", dos::kFileNotFound},   // the hex is upper case
      {"C:\\WINDOWS\\A|0|B", dos::kFileNotFound},    // two digits a byte
      {"C:\\WINDOWS\\A||B", dos::kFileNotFound},
      {"C:\\WINDOWS\\A|0AB", dos::kFileNotFound},    // not closed
      {"C:\\WINDOWS\\|2F|ETC", dos::kFileNotFound},  // no host name holds '/'
      {"C:\\WINDOWS\\A|00|", dos::kFileNotFound},
      {"C:\\WINDOWS\\|2E||2E|\\X", dos::kPathNotFound},  // never a way up
      {"C:\\WINDOWS\\|2E|", dos::kFileNotFound},
      {"C:\\WINDOWS\\A\"B", dos::kFileNotFound},
      {"C:\\WINDOWS\\A<B", dos::kFileNotFound},
  };
  for (const auto& c : refused) {
    fs::path host;
    EXPECT_EQ(dos::HostPath(c.dos, host).code, c.error.code) << c.dos;
  }
  // A valid escape is shown as one \xFE, however many bytes it holds, while |x| and | | are no
  // escapes and stay. The expected literal is split after \xFE because the following 'b' would
  // otherwise be read as another hex digit.
  EXPECT_EQ(dos::ShownName("C:\\WINDOWS\\|E697A5||E69CAC|.dll a|0A|b |x| |"),
            "C:\\WINDOWS\\\xFE\xFE.dll a\xFE" "b |x| |");
}

TEST_F(DosPaths, OwnPathIsTheRunningProgramThroughTheMap) {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  // Mapping the program's own directory makes E: the deepest drive, so its name is expected there
  // and not under Z:.
  m.MapDriveTo('E', exe.parent_path());
  EXPECT_EQ(dos::OwnPath(), "E:\\" + exe.filename().string());
}

}  // namespace
