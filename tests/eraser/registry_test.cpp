// What an installation changed in Wine's registry, in the eraser: its group
// in the list, and its removal from the live registry file with what was
// taken kept on A:.
#include "eraser/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "formats/registry.h"
#include "formats/manifest.h"
#include "eraser/browser.h"
#include "eraser/report.h"
#include "eraser/put_back.h"
#include "eraser/removal.h"
#include "eraser_fixture.h"
#include "tests/support/lock_holder.h"

namespace {

using eraser_test::EraserFixture;
namespace fs = std::filesystem;

// Drives the eraser's list, dry run, removal and put-back over a Wine registry file built from
// text. The fixture compares a before and an after text with the registry code itself, stores the
// outcome as the result file in the save directory and makes the after text the live file. A walk
// in list mode only reads, while one in removal mode takes the recorded changes out of the live
// file and keeps them on A:. Screen text, the command line's report and the files' contents are
// then checked. Keys must be queued before the walk that waits for them.
constexpr char kHead[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n";

// Same stays equal in both texts, so it must not turn up in any list or report. The Fonts key is
// there for Wine to change on its own.
const std::string kBefore = std::string(kHead) +
                            "[Software\\\\Old] 1700000000\n"
                            "#time=1d0000000000000\n"
                            "\"Keep\"=\"x\"\n"
                            "\"Same\"=dword:00000001\n"
                            "\n"
                            "[Software\\\\Wine\\\\Fonts] 1700000000\n"
                            "\"Cache\"=\"1\"\n";

// After the installation: a key with a subkey, a value added to an existing
// key and one changed there; Wine changed its fonts' cache on its own.
std::string After(const std::string& keep = "y") {
  // Against kBefore this gives App with two values, its subkey with one, Added as a new value and
  // Keep changed from x to the argument. Passing another argument than y makes a live file that
  // was changed after the result was recorded.
  return std::string(kHead) +
         "[Software\\\\App] 1700000100\n"
         "#time=1d0000000000001\n"
         "\"Path\"=\"C:\\\\App\"\n"
         "\"n\"=dword:00000002\n"
         "\n"
         "[Software\\\\App\\\\Sub\\x0151] 1700000100\n"
         "\"b\"=hex:01,02\n"
         "\n"
         "[Software\\\\Old] 1700000000\n"
         "#time=1d0000000000000\n"
         "\"Added\"=\"new\"\n"
         "\"Keep\"=\"" +
         keep +
         "\"\n"
         "\"Same\"=dword:00000001\n"
         "\n"
         "[Software\\\\Wine\\\\Fonts] 1700000200\n"
         "\"Cache\"=\"2\"\n";
}

// The live file once the installation's part is out: the before file, but
// for what Wine did on its own.
const std::string kRemoved = std::string(kHead) +
                             "[Software\\\\Old] 1700000000\n"
                             "#time=1d0000000000000\n"
                             "\"Keep\"=\"x\"\n"
                             "\"Same\"=dword:00000001\n"
                             "\n"
                             "[Software\\\\Wine\\\\Fonts] 1700000200\n"
                             "\"Cache\"=\"2\"\n";

// The changes of the result as the command line's text lines give them.
const std::string kChangeLines =
    "registry-key\t2\tHKEY_CURRENT_USER\\Software\\App\n"
    "registry-key\t1\tHKEY_CURRENT_USER\\Software\\App\\Sub\xC5\x91\n"
    "registry-value\tHKEY_CURRENT_USER\\Software\\Old\tAdded\t\"new\"\n"
    "registry-changed\tHKEY_CURRENT_USER\\Software\\Old\tKeep\t\"y\"\t\"x\"\n";

// A value's line under its key's heading: its name indented, padded to 30.
std::string Entry(const std::string& name, const std::string& rest) {
  // The name may have at most 30 characters, as the subtraction is unsigned. Added gets 25 blanks,
  // so the rest starts after 2 + 30 columns.
  return "  " + name + std::string(30 - name.size(), ' ') + rest;
}

// Sets up one installation, App with base 1: its before copy would have extension 001, and its
// result has 003. Tests that need another live file or result write over what SetUp put there.
class RegistryRemoval : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    auto& cfg = Sup().config;
    // With no directories and no INI files configured, the walk has just the registry file to deal
    // with.
    cfg.DirCount = 0;
    cfg.IniCount = 0;
    // The first name is the live file in the prefix. The second is the stem of its records:
    // UTREG.003 in the save directory and UTREG.REG on A:.
    cfg.RegistryFiles = {{"user.reg", "UTREG"}};
    St().ChosenName = "App";
    St().ChosenBase = 1;
    St().ResultExt = "003";
    common::RegistryFile before, after;
    // A parse that succeeds converts to false, hence ASSERT_FALSE around the registry calls in
    // these tests.
    ASSERT_FALSE(common::ParseRegistry(kBefore, before));
    ASSERT_FALSE(common::ParseRegistry(After(), after));
    // The keys Wine changes on its own are left out of the comparison, so the new Cache value is
    // not in the result and a removal does not turn it back.
    result_ = common::RegeditText(common::CompareRegistry(
        before, after, common::WineVolatileKeys(common::RegistryRoot::kCurrentUser)));
    Put("SAVE/UTREG.003", result_);
    PutHost(Live(), After());
  }
  fs::path Live() { return Machine().Prefix() / "user.reg"; }
  // The directory on A: is named after the base number in three digits: 1 gives INST001.
  fs::path Taken() { return Floppy("INST001/UTREG.REG"); }
  // What the list box shows, its rows joined (a long line runs on over
  // rows), runs of blanks as one.
  std::string Shown() {
    std::string all;
    for (int r = 1; r <= Rows(); ++r) {
      const std::string row = Scr().RowText(r);
      // The list box text is taken from columns 27 to 75, and 27 + 49 = 76 is the least length a
      // row must have to hold it.
      if (row.size() >= 76) all += row.substr(27, 49);
    }
    std::string out;
    // A blank is kept only if the last character kept was not one. Text given to Says must
    // therefore have single blanks, even where the screen pads.
    for (char c : all)
      if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
  }
  bool Says(const std::string& text) { return Shown().find(text) != std::string::npos; }
  void Walk(bool removal) {
    // The same call lists or removes, depending on this flag, so it has to be set first.
    St().RemovalMode = removal;
    eraser::BuildFileList(St());
  }
  std::string result_;
};

TEST_F(RegistryRemoval, ListNamesAddedKeysWithTheirValuesAndEachValueOfAnExistingKey) {
  Walk(false);
  const std::vector<std::string> lines = ListLines();
  // The order ignores case: n comes above Path, though P is the lower byte and Path is first in
  // the file. Values of a new key show their names alone, those of an existing key also what
  // happened to them. With the long root the Sub line would take 35 + 14 = 49 characters.
  const std::vector<std::string> expected = {
      "Wine registry, user.reg:",
      "HKEY_CURRENT_USER\\Software\\App [new] 2 values",
      "  n",
      "  Path",
      "HKCU\\Software\\App\\Sub\xFE [new] 1 value",  // one past the window: its root short
      "  b",
      "HKEY_CURRENT_USER\\Software\\Old 2 values",
      Entry("Added", "  added"),
      Entry("Keep", "  changed"),
  };
  // What the list shows above the registry heading does not matter here; from the heading on, the
  // lines must follow each other without a gap.
  const auto at = std::find(lines.begin(), lines.end(), expected[0]);
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(Read(Live()), After()) << "the list changes nothing";
  EXPECT_TRUE(fs::exists(C("SAVE/UTREG.003")));

  // The command line reports the same walk: --show; and --dry-run the
  // removal's walk with nothing done.
  EXPECT_EQ(eraser::RegistryText(St(), eraser::Report::kShow),
            "registry-file\tuser.reg\tC:\\SAVE\\UTREG.003\n" + kChangeLines);
  // The dry run reports where the changes would go, on A:, in place of the result file they come
  // from. The change lines themselves are the same.
  eraser::ForetellRemoval(St());
  EXPECT_EQ(eraser::RegistryText(St(), eraser::Report::kDryRun),
            "registry-take\tuser.reg\tA:\\INST001\\UTREG.REG\n" + kChangeLines);
  EXPECT_EQ(Read(Live()), After()) << "the dry run changes nothing";
  EXPECT_FALSE(fs::exists(Taken()));
}

TEST_F(RegistryRemoval, RemovalLeavesTheLiveFileAsBeforeAndWhatItTookOnA) {
  Walk(true);
  EXPECT_FALSE(St().RemovalCancelled);
  EXPECT_FALSE(St().LeftInPlace);
  EXPECT_EQ(Read(Live()), kRemoved);
  // Taken as it stood, which is what the installation left.
  EXPECT_EQ(Read(Taken()), result_);
  EXPECT_FALSE(fs::exists(C("SAVE/UTREG.003")));
  EXPECT_EQ(eraser::RegistryText(St(), eraser::Report::kRemove),
            "registry-taken\tuser.reg\tA:\\INST001\\UTREG.REG\n" + kChangeLines);

  // What is on A: puts it all back.
  common::RegistryChanges taken;
  // The file on A: is read back as a set of changes and applied to the stripped live file, which
  // proves that it holds enough to undo the removal.
  ASSERT_FALSE(common::ReadRegistryChanges(Read(Taken()), taken));
  common::RegistryFile live, after;
  ASSERT_FALSE(common::ParseRegistry(Read(Live()), live));
  ASSERT_FALSE(common::PutBackChanges(live, taken, 1700000300));
  ASSERT_FALSE(common::ParseRegistry(After(), after));
  // Compared in both directions, so that a difference on either side counts. The empty list leaves
  // no key out, so Fonts is compared too.
  EXPECT_TRUE(common::CompareRegistry(after, live, {}).empty());
  EXPECT_TRUE(common::CompareRegistry(live, after, {}).empty());
}

TEST_F(RegistryRemoval, AValueChangedSinceIsTakenAndNamed) {
  // The result still says y for Keep while the live file now has z.
  PutHost(Live(), After("z"));
  Keys().PushKey(' ');  // after the names of what changed since
  Walk(true);
  // Keep goes back to x, its value before the installation, and not to the y that the result
  // recorded.
  EXPECT_EQ(Read(Live()), kRemoved);
  EXPECT_TRUE(Says("Changed since the installation, taken all the same:")) << ScreenText();
  EXPECT_TRUE(Says("HKEY_CURRENT_USER\\Software\\Old\\Keep"));
  common::RegistryChanges taken;
  ASSERT_FALSE(common::ReadRegistryChanges(Read(Taken()), taken));
  // The keys are App, its subkey and Old, so index 2 is Old; its values are Added and then Keep.
  ASSERT_EQ(taken.keys.size(), 3u);
  const common::RegistryValueChange& keep = taken.keys[2].values[1];
  // String data is held as UTF-16 with its closing zero, 4 bytes for one letter. The length is
  // given because the text contains zero bytes.
  EXPECT_EQ(keep.value.data, std::string("z\0\0\0", 4)) << "as it stood";
  ASSERT_TRUE(keep.before);
  EXPECT_EQ(keep.before->data, std::string("x\0\0\0", 4));
  const std::string text = eraser::RegistryText(St(), eraser::Report::kRemove);
  // The report shows the value as it was taken, z, and not the one recorded in the result.
  EXPECT_NE(text.find("registry-changed\tHKEY_CURRENT_USER\\Software\\Old\tKeep\t\"z\"\t\"x\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nregistry-changed-since\tHKEY_CURRENT_USER\\Software\\Old\\Keep\n"),
            std::string::npos)
      << text;
}

// A result edited to call a branch that was there "added", listing nothing
// of it: nothing of the branch goes, and what stays is named.
TEST_F(RegistryRemoval, AResultThatCallsAnExistingBranchAddedTakesNoneOfIt) {
  Put("SAVE/UTREG.003",
      "Windows Registry Editor Version 5.00\r\n\r\n; added key\r\n[HKEY_CURRENT_USER\\Software]\r\n");
  Keys().PushKey(' ');  // after the names of what stays
  Walk(true);
  EXPECT_EQ(Read(Live()), After());
  EXPECT_TRUE(Says("Kept, not the installation's, with the keys above:")) << ScreenText();
  // The App subkey gets no line of its own, since naming App covers it. Wine\Fonts is named in
  // full because the live file has no section for Software\Wine.
  EXPECT_EQ(eraser::RegistryText(St(), eraser::Report::kRemove),
            "registry-nothing-left\tuser.reg\n"
            "registry-kept\tHKEY_CURRENT_USER\\Software\\App\n"
            "registry-kept\tHKEY_CURRENT_USER\\Software\\Old\n"
            "registry-kept\tHKEY_CURRENT_USER\\Software\\Wine\\Fonts\n");
  // With nothing taken, no file is made on A:.
  EXPECT_FALSE(fs::exists(Taken()));
}

// Whatever keeps a registry file from being read or written: nothing in it
// changes, its result stays in the save directory and the installation in
// the index.
TEST_F(RegistryRemoval, WhatCannotBeReadOrWrittenIsNamedAndLeftAsItIs) {
  const struct {
    const char* name;
    std::function<void()> setUp;
    const char* shown;
    const char* reason;  // as the command line reports it
    std::size_t line;
  } kCases[] = {
      {"a broken value line in the live file",
       [this] { PutHost(Live(), After() + "\"cut\"=hex:01,\\\n"); },
       "(Error in file user.reg, line 22: the file ends inside a value;", "does_not_parse", 22},
      {"a live file of another root key",
       [this] {
         std::string text = After();
         // The root key is read from the header's "relative to" line. The 25 characters replaced
         // are User, two backslashes and the 19 of the identifier.
         text.replace(text.find("User\\\\S-1-5-21-0-0-0-1000"), 25, "Machine");
         PutHost(Live(), text);
       },
       "The file user.reg is not HKEY_CURRENT_USER's: it stays as it is.", "other_root", 0},
      {"no live file", [this] { fs::remove(Live()); }, "(file user.reg is not there)", "missing",
       0},
      {"a broken result",
       [this] { Put("SAVE/UTREG.003", "Windows Registry Editor Version 5.00\r\n\"x\"=\"1\"\r\n"); },
       "(Error in file C:\\SAVE\\UTREG.003, line 2: a value before the first key;",
       "result_does_not_read", 2},
      {"a result with an added key above a key it calls existing",
       [this] {
         Put("SAVE/UTREG.003",
             "Windows Registry Editor Version 5.00\r\n; added key\r\n[HKEY_CURRENT_USER\\Software]"
             "\r\n; existing key\r\n[HKEY_CURRENT_USER\\Software\\Old]\r\n\"Keep\"=\"y\"\r\n");
       },
       "(Error in file C:\\SAVE\\UTREG.003, line 3: an added key above the existing key of line 5;",
       "result_does_not_read", 3},
      {"a result with an added key that the before copy holds",
       [this] {
         Put("SAVE/UTREG.001", kBefore);
         Put("SAVE/UTREG.003", "Windows Registry Editor Version 5.00\r\n\r\n; added key\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Old]\r\n\"Keep\"=\"y\"\r\n");
       },
       "(Error in file C:\\SAVE\\UTREG.003, line 4: an added key that was there before the "
       "installation;",
       "result_does_not_read", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh machine. The framework has already run SetUp once, so it is torn
    // down first, and the framework's own TearDown ends the last case.
    TearDown();
    SetUp();
    c.setUp();
    // Read after the case's own change, so that the comparison is with what the walk found, even
    // when the live file is missing.
    const auto live = Read(Live());
    const auto result = Read(C("SAVE/UTREG.003"));
    Walk(true);
    EXPECT_TRUE(Says(c.shown)) << ScreenText();
    EXPECT_EQ(Read(Live()), live);
    EXPECT_EQ(Read(C("SAVE/UTREG.003")), result);
    EXPECT_FALSE(fs::exists(Taken()));
    // Leaving a file in place is not a cancelled removal: the walk runs to its end and marks only
    // that something stayed.
    EXPECT_TRUE(St().LeftInPlace);
    EXPECT_FALSE(St().RemovalCancelled);
    ASSERT_EQ(St().Registry.size(), 1u);
    EXPECT_EQ(St().Registry[0].outcome, eraser::RegistryOutcome::kLeft);
    EXPECT_EQ(St().Registry[0].leftLine, c.line);
    EXPECT_EQ(eraser::RegistryText(St(), eraser::Report::kRemove),
              "registry-left\tuser.reg\t" + std::string(c.reason) + "\tC:\\SAVE\\UTREG.003\n");
  }
}

TEST_F(RegistryRemoval, EscapeWhileWinesServerRunsStopsWithNothingChanged) {
  // The text in this file names the directory under TMPDIR in which the lock is looked for. The
  // stream is a temporary, so the file is closed before the walk starts.
  std::ofstream(Machine().Prefix() / "wineserver") << "wine-Test01";
  const fs::path temp = Machine().Top() / "tmp";
  const fs::path serverDir = temp / "wine-Test01" / test::ServerDirName(Machine().Prefix());
  fs::create_directories(serverDir);
  ::setenv("TMPDIR", temp.c_str(), 1);
  {
    // The lock has to be held for the whole walk, since a held lock is what makes the server count
    // as running. It is released at the end of the block.
    test::LockHolder server(serverDir / "lock");
    EXPECT_TRUE(server.Locked());
    // Queued ahead, so that the wait for Wine to end finds Escape at once.
    Keys().PushKey(27);
    Walk(true);
  }
  ::unsetenv("TMPDIR");
  EXPECT_TRUE(St().RemovalCancelled);
  EXPECT_TRUE(Says("(Wine is still running on this prefix: close its programs or wait for"));
  EXPECT_EQ(Read(Live()), After());
  EXPECT_TRUE(fs::exists(C("SAVE/UTREG.003")));
  EXPECT_FALSE(fs::exists(Taken()));
}

TEST_F(RegistryRemoval, AFileOnAWithOtherBytesIsNeverWrittenOver) {
  // A file already stands under the very name the removal wants to write.
  PutHost(Taken(), "mine");
  Keys().PushKey(27);  // at the question after the error
  Walk(true);
  EXPECT_TRUE(Says("ERR 254"));
  EXPECT_TRUE(Says("M63"));
  EXPECT_TRUE(St().RemovalCancelled);
  EXPECT_EQ(Read(Taken()), "mine");
  // A write to A: that fails leaves the live file whole, with the installation's part still in it.
  EXPECT_EQ(Read(Live()), After());
}

TEST_F(RegistryRemoval, WithTheManifestThePutBackBringsItBackBesideWhatWineDidMeanwhile) {
  for (int n = common::kFirstAddedMessage; n <= common::kLastMessage; ++n)
    Sup().messages[n] = "M" + std::to_string(n);
  // With this set, the removal also writes MANIFEST.DAT to INST001, which the put-back works from.
  Sup().config.KeepManifest = true;
  St().ChosenLine = "1 App";
  Put("SAVE/NOMEINST.DAT", Lines({"1 App"}));
  Walk(true);
  ASSERT_FALSE(St().RemovalCancelled) << ScreenText();
  // Takes the index line away after the walk has succeeded, which completes the removal before the
  // put-back is tried.
  eraser::DropFromIndex(St());
  EXPECT_EQ(Read(Live()), kRemoved);
  common::ManifestRead read;
  ASSERT_TRUE(common::ReadManifest("A:\\INST001\\MANIFEST.DAT", "A:\\INST001", read).ok());
  ASSERT_TRUE(read.faults.empty());
  const std::string manifest = common::ManifestText(read.manifest);
  EXPECT_NE(manifest.find("G " + std::to_string(result_.size()) + " "), std::string::npos)
      << manifest;
  // Each text is written with its length before it: user.reg has 8 characters and
  // A:\INST001\UTREG.REG has 3 + 8 + 9 = 20.
  EXPECT_NE(manifest.find(" 8:user.reg 20:A:\\INST001\\UTREG.REG\r\n"), std::string::npos)
      << manifest;
  EXPECT_EQ(Read(Floppy("INST001/UTREG.003")), result_) << "the record goes with it";

  // Wine changes its own keys meanwhile; the put-back leaves that be.
  std::string wineMeanwhile = kRemoved;
  // The replaced text, quotes included, is 7 + 1 + 3 = 11 characters long.
  wineMeanwhile.replace(wineMeanwhile.find("\"Cache\"=\"2\""), 11, "\"Cache\"=\"3\"");
  PutHost(Live(), wineMeanwhile);
  // Both keys are queued before the put-back runs, in the order in which it reads them.
  Keys().PushKey(13);
  Keys().PushKey('S');
  Sup().ErrorStop = false;
  eraser::RunPutBack(St());
  // The installation's keys and values are back, with Keep at y, while Cache has the 3 written
  // meanwhile and not the 2 from the time of the removal.
  std::string expected = After();
  expected.replace(expected.find("\"Cache\"=\"2\""), 11, "\"Cache\"=\"3\"");
  common::RegistryFile live, want;
  ASSERT_FALSE(common::ParseRegistry(Read(Live()), live)) << Read(Live());
  ASSERT_FALSE(common::ParseRegistry(expected, want));
  // Compared as parsed registries and not byte for byte, again in both directions and with no key
  // left out.
  EXPECT_TRUE(common::CompareRegistry(want, live, {}).empty()) << Read(Live());
  EXPECT_TRUE(common::CompareRegistry(live, want, {}).empty()) << Read(Live());
  // The result is back in the save directory, so the installation has its record again.
  EXPECT_EQ(Read(C("SAVE/UTREG.003")), result_);
  EXPECT_FALSE(fs::exists(Floppy("INST001"))) << "nothing is left on A:";
}

}  // namespace
