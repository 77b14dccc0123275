// A removal with a manifest on A: and the INI lines taken out, then the
// put-back of Purgr17 /R: every file, record and INI line back, the
// installation in the index under the next free number, a taken path left on
// A:, and the next free number itself.
#include "eraser/put_back.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "formats/manifest.h"
#include "formats/records.h"
#include "eraser/browser.h"
#include "eraser/journal.h"
#include "eraser/removal.h"
#include "eraser_fixture.h"

namespace {

using eraser_test::EraserFixture;
namespace fs = std::filesystem;

const char kBeforeIni[] = "[windows]\r\nload=\r\n[fonts]\r\n";
const char kAfterIni[] = "[windows]\r\nload=\r\nrun=TOOLS.EXE\r\n[fonts]\r\n[Tools]\r\nColor=1\r\n";

class PutBack : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    for (int n = common::kFirstAddedMessage; n <= common::kLastMessage; ++n)
      Sup().messages[n] = "M" + std::to_string(n);
    auto& cfg = Sup().config;
    cfg.KeepManifest = true;
    cfg.TakeIniLinesOut = true;
    cfg.WindowsDir = "C:\\WINDOWS";
    St().ChosenName = "Tools";
    St().ChosenLine = "4 Tools";
    St().ChosenBase = 4;
    St().ResultExt = "006";
    Put("APP/A.EXE", std::string(20000, 'a'));
    Put("APP/B.DLL", "bbb");
    Put("SAVE/APP.006", Lines({"A.EXE", "B.DLL"}));
    Put("SAVE/WIN.004", kBeforeIni);
    Put("SAVE/WIN.006", Lines({"[windows]", "load=", "!run=TOOLS.EXE", "[fonts]", "![Tools]", "!Color=1"}));
    Put("WINDOWS/WIN.INI", kAfterIni);
    Put("SAVE/NOMEINST.DAT", Lines({"1 Office", "4 Tools"}));
  }

  void Remove() {
    St().RemovalMode = true;
    eraser::BuildFileList(St());
    ASSERT_FALSE(St().RemovalCancelled) << ScreenText();
    eraser::DropFromIndex(St());
    eraser::EndJournal(St());
  }

  // Purgr17 /R: Enter on the first removal offered, then the yes letter.
  void PutItBack() {
    Keys().PushKey(13);
    Keys().PushKey('s');
    Sup().ErrorStop = false;
    EXPECT_EQ(eraser::RunPutBack(St()), 0);
  }
};

// Rows enough for every line that a test shows.
class PutBackTall : public PutBack {
 protected:
  int Rows() const override { return 90; }
};

TEST_F(PutBack, RemovalTakesEverythingToItsFolderAndThePutBackBringsItBack) {
  Remove();
  EXPECT_EQ(Read(Floppy("INST004/APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(Floppy("INST004/APP/B.DLL")), "bbb");
  EXPECT_EQ(Read(Floppy("INST004/WIN.004")), kBeforeIni);
  EXPECT_EQ(Read(Floppy("INST004/WIN.INI")), kAfterIni) << "the INI file as it was";
  EXPECT_TRUE(fs::exists(Floppy("INST004/APP.006"))) << "the record goes with the files";
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), kBeforeIni);
  EXPECT_FALSE(fs::exists(C("SAVE/APP.006")));
  EXPECT_FALSE(fs::exists(C("APP/A.EXE")));
  EXPECT_EQ(Read(C("SAVE/NOMEINST.DAT")), Lines({"1 Office"}));
  common::ManifestRead read;
  ASSERT_TRUE(common::ReadManifest("A:\\INST004\\MANIFEST.DAT", "A:\\INST004", read).ok());
  EXPECT_TRUE(read.usable);
  EXPECT_TRUE(read.faults.empty());
  EXPECT_EQ(read.manifest.indexLine, "4 Tools");
  // Two files, three records (APP.006, WIN.004, WIN.006), the INI file's
  // copy, two lines and a made header.
  EXPECT_EQ(read.manifest.entries.size(), 9u) << common::ManifestText(read.manifest);

  PutItBack();
  EXPECT_EQ(Read(C("APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(C("APP/B.DLL")), "bbb");
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), kAfterIni);
  EXPECT_EQ(Read(C("SAVE/APP.006")), Lines({"A.EXE", "B.DLL"}));
  EXPECT_EQ(Read(C("SAVE/WIN.004")), kBeforeIni);
  EXPECT_EQ(Read(C("SAVE/NOMEINST.DAT")), Lines({"1 Office", "4 Tools"}));
  EXPECT_FALSE(fs::exists(Floppy("INST004"))) << "nothing left on A:";
  EXPECT_TRUE(OnScreen("M93")) << ScreenText();
}

// Names that differ only in letter case, as a host folder can hold them: in
// a watched tree (also in folders whose names so differ) and in a watched
// directory. A: matches names without case, so each twin gets a place of
// its own there, which the screen names; the put-back brings every file
// back to its own spelling with its own bytes. Without a manifest the twins
// go to the same places, the tree's below A:\INST004, the directory's in
// A:'s root.
TEST_F(PutBack, NamesThatDifferOnlyInCaseAreBothRemovedAndBothPutBack) {
  auto line = [](const std::string& rel) {
    common::TreeRecord r;
    r.status = common::TreeStatus::kNew;
    r.entry = {rel, dos::TreeKind::kFile, 3, 1767178800, 0, false};
    return common::TreeLine(r);
  };
  for (const bool manifest : {true, false}) {
    SCOPED_TRACE(manifest ? "with a manifest" : "without");
    fs::remove_all(Floppy());
    fs::create_directory(Floppy());
    fs::remove_all(C("TREE"));
    Sup().config.KeepManifest = manifest;
    Sup().config.WatchedTrees = {{"C:\\TREE", "TREE"}};
    Put("TREE/UPPER.TXT", "one");
    Put("TREE/upper.txt", "two");
    Put("TREE/Upper~1.txt", "six");  // a name of its own that a twin's place must not take
    Put("TREE/Docs/a.txt", "tri");
    Put("TREE/docs/a.txt", "for");
    Put("SAVE/TREE.006", Lines({line("Upper~1.txt"), line("UPPER.TXT"), line("upper.txt"),
                                 line("Docs\\a.txt"), line("docs\\a.txt")}));
    Put("APP/b.dll", "low");
    Put("APP/B.DLL", "bbb");
    Put("SAVE/APP.006", Lines({"A.EXE", "B.DLL", "b.dll"}));
    Put("APP/A.EXE", "a");
    Put("SAVE/NOMEINST.DAT", Lines({"1 Office", "4 Tools"}));
    Put("WINDOWS/WIN.INI", kAfterIni);
    Remove();
    EXPECT_FALSE(St().RemovalCancelled);
    const std::string tree = "INST004/TREE/";
    std::map<std::string, std::string> onA;
    for (const auto& f : fs::recursive_directory_iterator(Floppy()))
      if (f.is_regular_file()) onA[Read(f.path())] += fs::relative(f.path(), Floppy()).string() + " ";
    for (const char* bytes : {"one", "two", "six", "tri", "for", "low", "bbb"})
      EXPECT_EQ(onA.count(bytes), 1u) << bytes << " is on A: once";
    EXPECT_EQ(Read(Floppy(tree + "UPPER.TXT")), "one");
    EXPECT_EQ(Read(Floppy(tree + "Upper~1.txt")), "six");
    EXPECT_EQ(Read(Floppy(tree + "upper~2.txt")), "two");
    // What the list and the command's lines give as its place.
    const auto twin = std::find_if(St().Added.begin(), St().Added.end(),
                                   [](const eraser::AddedItem& i) { return i.path == "C:\\TREE\\upper.txt"; });
    ASSERT_NE(twin, St().Added.end());
    EXPECT_EQ(twin->target, "A:\\INST004\\TREE\\upper~2.txt");
    EXPECT_EQ(twin->outcome, eraser::AddedOutcome::kMoved);
    EXPECT_EQ(Read(Floppy(tree + "Docs/a.txt")), "tri");
    EXPECT_EQ(Read(Floppy(tree + "Docs/a~1.txt")), "for");
    EXPECT_EQ(Read(Floppy(manifest ? "INST004/APP/B.DLL" : "B.DLL")), "bbb");
    EXPECT_EQ(Read(Floppy(manifest ? "INST004/APP/b~1.dll" : "b~1.dll")), "low");
    for (const char* gone : {"TREE/UPPER.TXT", "TREE/upper.txt", "TREE/docs/a.txt", "APP/b.dll", "APP/B.DLL"})
      EXPECT_FALSE(fs::exists(C(gone))) << gone;
    if (!manifest) continue;

    PutItBack();
    EXPECT_EQ(Read(C("TREE/UPPER.TXT")), "one");
    EXPECT_EQ(Read(C("TREE/upper.txt")), "two");
    EXPECT_EQ(Read(C("TREE/Upper~1.txt")), "six");
    EXPECT_EQ(Read(C("APP/B.DLL")), "bbb");
    EXPECT_EQ(Read(C("APP/b.dll")), "low");
    EXPECT_EQ(Read(C("TREE/Docs/a.txt")), "tri");
    // Twin folders are not told apart on the way back: the second file
    // stays on A:, named, never written over the first.
    EXPECT_TRUE(Read(C("TREE/docs/a.txt")) == "for" || Read(Floppy(tree + "Docs/a~1.txt")) == "for");
  }
}

TEST_F(PutBack, ATakenPathLeavesItsFileOnAAndTheManifestKeepsIt) {
  Remove();
  Put("APP/B.DLL", "someone else's");
  Put("SAVE/NOMEINST.DAT", Lines({"1 Office", "7 Other"}));
  PutItBack();
  EXPECT_EQ(Read(C("APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(C("APP/B.DLL")), "someone else's");
  EXPECT_EQ(Read(Floppy("INST004/APP/B.DLL")), "bbb");
  EXPECT_TRUE(OnScreen("M86")) << ScreenText();
  // Under the next free number, its records renamed with it.
  EXPECT_EQ(Read(C("SAVE/NOMEINST.DAT")), Lines({"1 Office", "7 Other", "10 Tools"}));
  EXPECT_EQ(Read(C("SAVE/APP.012")), Lines({"A.EXE", "B.DLL"}));
  EXPECT_EQ(Read(C("SAVE/WIN.010")), kBeforeIni);
  common::ManifestRead read;
  ASSERT_TRUE(common::ReadManifest("A:\\INST004\\MANIFEST.DAT", "A:\\INST004", read).ok());
  ASSERT_EQ(read.manifest.entries.size(), 1u);
  EXPECT_EQ(read.manifest.entries[0].path, "C:\\APP\\B.DLL");
}

TEST_F(PutBack, NoManifestAndADamagedOne) {
  Sup().ErrorStop = false;
  EXPECT_EQ(eraser::RunPutBack(St()), 0);
  EXPECT_TRUE(OnScreen("M83"));

  Machine().WriteFile("INST004/MANIFEST.DAT",
                      "SVELTIX MANIFEST 1\r\nN 7:4 Tools\r\nF 1 00000000 7:C:\\A.EX 16:A:\\INST004\\A.EX\r\n",
                      'A');
  Keys().PushKey(13);
  Keys().PushKey('n');
  EXPECT_EQ(eraser::RunPutBack(St()), 0);
  EXPECT_TRUE(OnScreen("M85")) << ScreenText();
  EXPECT_TRUE(OnScreen("line 3: F 1 00000000")) << ScreenText();
  EXPECT_TRUE(OnScreen("M84")) << "the other lines can still be put back";

  Machine().WriteFile("INST004/MANIFEST.DAT", "SVELTIX MANIFEST 1\r\nN 9:4 Tools\r\n", 'A');
  Keys().PushKey(13);
  EXPECT_EQ(eraser::RunPutBack(St()), 0);
  EXPECT_TRUE(OnScreen("M95")) << "its installation line is damaged";
}

TEST_F(PutBack, ARefusedLineStaysWithWhatItNames) {
  Remove();
  const fs::path manifest = Floppy("INST004/MANIFEST.DAT");
  // A line this program cannot use (a ".." in its original path), naming a
  // file in the folder.
  const std::string refused = "F 1 00000000 13:C:\\APP\\..\\X.E 16:A:\\INST004\\X.E";
  PutHost(manifest, Read(manifest) + refused + "\r\n");
  PutHost(Floppy("INST004/X.E"), "x");
  PutItBack();
  EXPECT_TRUE(OnScreen("M85")) << ScreenText();
  EXPECT_EQ(Read(C("APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), kAfterIni);
  EXPECT_FALSE(OnScreen("M93")) << "not everything is back";
  EXPECT_EQ(Read(Floppy("INST004/X.E")), "x") << "nothing is done for the refused line";
  EXPECT_EQ(Read(manifest), "SVELTIX MANIFEST 1\r\nN 7:4 Tools\r\nB 4\r\nE\r\n" + refused + "\r\n");
}

// A line of WIN.INI that holds a CR byte of its own goes to the manifest in
// a form its reader takes, and comes back as it was.
TEST_F(PutBack, AnIniLineThatHoldsACrComesBackAsItWas) {
  const std::string installed =
      "[windows]\r\nload=\r\nrun=TOOLS.EXE\r\r\n[fonts]\r\n[Tools]\r\nColor=1\r\n";
  Put("WINDOWS/WIN.INI", installed);
  Put("SAVE/WIN.006", Lines({"[windows]", "load=", "!run=TOOLS.EXE\r", "[fonts]", "![Tools]", "!Color=1"}));
  Remove();
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), kBeforeIni);
  PutItBack();
  EXPECT_FALSE(OnScreen("M85")) << ScreenText();
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), installed);
  EXPECT_FALSE(fs::exists(Floppy("INST004"))) << ScreenText();
}

// While a line that may be one of WIN.INI's is refused, the copy of the file
// as it was stays on A:, named: it is then the only whole record of it.
TEST_F(PutBack, ARefusedLineOfAnIniFileKeepsTheFileAsItWasOnA) {
  Remove();
  const fs::path manifest = Floppy("INST004/MANIFEST.DAT");
  PutHost(manifest, Read(manifest) + "I 18:C:\\WINDOWS\\WIN.INI 7:windows 0 x 3:a=b\r\n");
  PutItBack();
  EXPECT_TRUE(OnScreen("M85")) << ScreenText();
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), kAfterIni) << "the lines that read go back";
  EXPECT_EQ(Read(Floppy("INST004/WIN.INI")), kAfterIni);
  common::ManifestRead read;
  ASSERT_TRUE(common::ReadManifest("A:\\INST004\\MANIFEST.DAT", "A:\\INST004", read).ok());
  ASSERT_EQ(read.manifest.entries.size(), 1u) << common::ManifestText(read.manifest);
  EXPECT_EQ(read.manifest.entries[0].kind, common::ManifestKind::kSavedIni);
}

// An INI file in UTF-16 gets no line of bytes taken out or put in: at the
// removal its marked lines are named as kept, and at the put-back (the file
// turned UTF-16 since) they stay on A: with the file as it was.
TEST_F(PutBackTall, AnIniFileInUtf16GetsNoLineTakenOutOrPutBack) {
  const std::string utf16 = std::string("\xff\xfe[\0w\0]\0\r\0\n\0", 12);
  Put("WINDOWS/WIN.INI", utf16);
  Remove();
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), utf16);
  EXPECT_TRUE(OnScreen("C:\\WINDOWS\\WIN.ini in UTF-16: lines left.")) << ScreenText();
  EXPECT_TRUE(OnScreen("M88")) << ScreenText();
  EXPECT_EQ(St().IniLinesKept, 3);
  EXPECT_FALSE(fs::exists(Floppy("INST004/WIN.INI")));
}

TEST_F(PutBack, AnIniFileTurnedUtf16SinceKeepsItsLinesOnA) {
  Remove();
  const std::string utf16 = std::string("\xff\xfe[\0w\0]\0\r\0\n\0", 12);
  Put("WINDOWS/WIN.INI", utf16);
  PutItBack();
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), utf16);
  EXPECT_TRUE(OnScreen("in UTF-16: lines left on A:.")) << ScreenText();
  EXPECT_EQ(Read(Floppy("INST004/WIN.INI")), kAfterIni);
  EXPECT_EQ(Read(C("APP/A.EXE")), std::string(20000, 'a'));
  common::ManifestRead read;
  ASSERT_TRUE(common::ReadManifest("A:\\INST004\\MANIFEST.DAT", "A:\\INST004", read).ok());
  EXPECT_EQ(read.manifest.entries.size(), 4u) << common::ManifestText(read.manifest);
}

// Broken off with Escape at a move, the removal leaves the installation in
// the index: the put-back keeps its number and line instead of adding one.
TEST_F(PutBack, ARemovalBrokenOffComesBackUnderItsOwnNumber) {
  PutHost(Floppy("INST004/APP/B.DLL"), "in the way");
  Keys().PushKey(27);
  St().RemovalMode = true;
  eraser::BuildFileList(St());
  ASSERT_TRUE(St().RemovalCancelled);
  eraser::EndJournal(St());
  EXPECT_FALSE(fs::exists(C("APP/A.EXE")));
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), kAfterIni) << "stopped before the INI lines";
  fs::remove(Floppy("INST004/APP/B.DLL"));

  PutItBack();
  EXPECT_EQ(Read(C("APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(C("APP/B.DLL")), "bbb");
  EXPECT_EQ(Read(C("SAVE/NOMEINST.DAT")), Lines({"1 Office", "4 Tools"}));
  EXPECT_EQ(Read(C("SAVE/APP.006")), Lines({"A.EXE", "B.DLL"}));
  EXPECT_FALSE(fs::exists(Floppy("INST004"))) << ScreenText();
}

// A directory among the added files stays, and so do the installation and
// a result file of just that line; the whole one goes to A: with the rest.
// Put back, the whole result file returns under the same number; removed
// again once the directory has gone, the removal runs to its end.
TEST_F(PutBack, ARemovalThatLeftADirectoryIsPutBackWhole) {
  Put("APP/SUB/KEEP.TXT", "the user's");
  Put("SAVE/APP.006", Lines({"A.EXE", "SUB", "B.DLL"}));
  Keys().PushKey(' ');  // the notice of the directory
  St().RemovalMode = true;
  eraser::BuildFileList(St());
  ASSERT_FALSE(St().RemovalCancelled) << ScreenText();
  ASSERT_TRUE(St().LeftInPlace);
  eraser::EndJournal(St());
  EXPECT_EQ(Read(C("SAVE/APP.006")), Lines({"SUB"}));
  EXPECT_EQ(Read(Floppy("INST004/APP.006")), Lines({"A.EXE", "SUB", "B.DLL"}));
  EXPECT_EQ(Read(C("SAVE/NOMEINST.DAT")), Lines({"1 Office", "4 Tools"}));

  PutItBack();
  EXPECT_EQ(Read(C("APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), kAfterIni);
  EXPECT_EQ(Read(C("SAVE/APP.006")), Lines({"A.EXE", "SUB", "B.DLL"}));
  EXPECT_EQ(Read(C("SAVE/WIN.004")), kBeforeIni);
  EXPECT_EQ(Read(C("SAVE/NOMEINST.DAT")), Lines({"1 Office", "4 Tools"}));
  EXPECT_FALSE(fs::exists(Floppy("INST004"))) << ScreenText();

  // Left in place again, then the directory goes by hand and the removal is
  // chosen once more: it goes on with the same manifest and ends.
  Keys().PushKey(' ');
  St().RemovalMode = true;
  eraser::BuildFileList(St());
  eraser::EndJournal(St());
  fs::remove_all(C("APP/SUB"));
  Remove();
  EXPECT_FALSE(fs::exists(C("SAVE/APP.006")));
  EXPECT_EQ(Read(Floppy("INST004/APP.006")), Lines({"A.EXE", "SUB", "B.DLL"}));
  EXPECT_EQ(Read(C("SAVE/NOMEINST.DAT")), Lines({"1 Office"}));
  common::ManifestRead read;
  ASSERT_TRUE(common::ReadManifest("A:\\INST004\\MANIFEST.DAT", "A:\\INST004", read).ok());
  EXPECT_TRUE(read.manifest.ended);
}

// A removal that ran to its end belongs to the installation of that time:
// a later installation of the same number and name does not go on with it.
TEST_F(PutBack, AnEndedRemovalOnADisketteIsNotGoneOnWith) {
  Remove();
  Put("APP/A.EXE", "a new one");
  Put("SAVE/APP.006", Lines({"A.EXE"}));
  Put("SAVE/NOMEINST.DAT", Lines({"1 Office", "4 Tools"}));
  St().RemovalMode = true;
  eraser::BuildFileList(St());
  EXPECT_TRUE(St().RemovalCancelled);
  EXPECT_TRUE(OnScreen("M89")) << ScreenText();
  EXPECT_EQ(Read(C("APP/A.EXE")), "a new one");
  EXPECT_EQ(Read(Floppy("INST004/APP/A.EXE")), std::string(20000, 'a'));
}

// A folder on the way that has become a link out of the drive is never
// written through: the file stays on A:, named in the manifest.
TEST_F(PutBack, NothingIsWrittenThroughALinkOutOfTheDrive) {
  Remove();
  const fs::path outside = Machine().Top() / "outside";
  fs::create_directories(outside);
  fs::remove_all(C("APP"));
  fs::create_directory_symlink(outside, C("APP"));
  Keys().PushKey(13);
  Keys().PushKey('s');
  Keys().PushKey(27);  // at the failed copy's question
  Keys().PushKey(27);
  Sup().ErrorStop = false;
  EXPECT_EQ(eraser::RunPutBack(St()), 0);
  EXPECT_TRUE(fs::is_empty(outside)) << ScreenText();
  EXPECT_EQ(Read(Floppy("INST004/APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_NE(Read(Floppy("INST004/MANIFEST.DAT")).find("C:\\APP\\A.EXE"), std::string::npos);
}

std::string Counted(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

// A line of a diskette written elsewhere: a file of its own on A:, with the
// size and CRC-32 that make it whole, for an original path the settings do
// not watch. Each is refused with its line; nothing is written there, and
// everything else comes back.
TEST_F(PutBackTall, ALineForAPlaceTheSettingsDoNotWatchIsRefusedAndNothingIsWrittenThere) {
  Machine().MapDrive('D');
  Machine().MakeDir("APP", 'D');
  Put("OTHER.TXT", "the user's\r\n");
  Remove();
  const std::string evil = "MZ evil";
  PutHost(Floppy("INST004/EVIL.EXE"), evil);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(common::Crc32(evil)));
  const std::string file = std::to_string(evil.size()) + " " + crc + " ";
  const std::string place = " " + Counted("A:\\INST004\\EVIL.EXE");
  const std::vector<std::string> lines{
      "F " + file + Counted("C:\\OUTSIDE\\EVIL.EXE") + place,
      "F " + file + Counted("C:\\APPX\\EVIL.EXE") + place,       // shares the name's start
      "F " + file + Counted("C:\\APP\\SUB\\EVIL.EXE") + place,  // below the directory, not in it
      "F " + file + Counted("C:\\APP.\\EVIL.EXE") + place,
      "F " + file + Counted("C:\\SAVE\\EVIL.EXE") + place,
      "F " + file + Counted("D:\\APP\\EVIL.EXE") + place,
      "R " + file + Counted("C:\\OUTSIDE\\APP.006") + place,
      "D " + Counted("C:\\MADE"),
      "I " + Counted("C:\\OTHER.TXT") + " 0: 0 0 " + Counted("evil=1"),
      "H " + Counted("C:\\OTHER.TXT") + " " + Counted("Evil") + " 0 " + Counted("[Evil]"),
      "G " + file + Counted("evil.reg") + place,
  };
  const fs::path manifest = Floppy("INST004/MANIFEST.DAT");
  std::string text = Read(manifest);
  for (const std::string& l : lines) text += l + "\r\n";
  PutHost(manifest, text);

  PutItBack();
  const std::string screen = ScreenText();
  std::size_t refusals = 0;
  for (std::size_t at = 0; (at = screen.find("path outside the places", at)) != std::string::npos; ++at)
    ++refusals;
  EXPECT_EQ(refusals, lines.size()) << screen;
  EXPECT_TRUE(OnScreen("refused lines: " + std::to_string(lines.size()))) << screen;
  for (const char* p : {"OUTSIDE", "APPX", "APP/SUB", "APP.", "SAVE/EVIL.EXE", "MADE"})
    EXPECT_FALSE(fs::exists(C(p))) << p;
  EXPECT_FALSE(fs::exists(Machine().Host("APP/EVIL.EXE", 'D')));
  EXPECT_EQ(Read(C("OTHER.TXT")), "the user's\r\n");
  EXPECT_FALSE(fs::exists(Machine().Prefix() / "evil.reg"));
  // What the removal wrote comes back; the refused lines stay with their file.
  EXPECT_EQ(Read(C("APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(C("WINDOWS/WIN.INI")), kAfterIni);
  EXPECT_EQ(Read(Floppy("INST004/EVIL.EXE")), evil);
  EXPECT_FALSE(OnScreen("M93"));
  common::ManifestRead read;
  ASSERT_TRUE(common::ReadManifest("A:\\INST004\\MANIFEST.DAT", "A:\\INST004", read).ok());
  EXPECT_EQ(read.manifest.kept, std::vector<std::string>()) << "read without the check";
  // The refused lines stay in the manifest as they stood, and the refused
  // INI lines keep the copy of WIN.INI as it was (S) with them.
  const std::string left = Read(manifest);
  for (const std::string& l : lines) EXPECT_NE(left.find(l + "\r\n"), std::string::npos) << l << "\n" << left;
  EXPECT_TRUE(std::any_of(read.manifest.entries.begin(), read.manifest.entries.end(),
                          [](const common::ManifestEntry& e) { return e.kind == common::ManifestKind::kSavedIni; }))
      << left;
}

// The check by itself: each kind of line against the settings, a tree and
// a link in it that leads out of it included.
TEST_F(PutBack, WhatTheSettingsWatchNow) {
  auto& cfg = Sup().config;
  cfg.WatchedTrees = {{"C:\\TREE", "TREE"}};
  cfg.RegistryFiles = {{"system.reg", "SYSREG"}};
  Machine().MakeDir("TREE/SUB");
  Machine().MakeDir("OTHER");
  fs::create_directory_symlink("../OTHER", C("TREE/LINK"));
  const common::ManifestCheck check = eraser::WatchedPlacesCheck(cfg);
  struct Case {
    char kind;
    const char* path;
    bool taken;
  } const cases[] = {
      {'F', "C:\\APP\\NEW.EXE", true},
      {'F', "c:\\app\\new.exe", true},
      {'F', "C:\\APP\\SUB\\NEW.EXE", false},
      {'F', "C:\\APPX\\NEW.EXE", false},
      {'F', "C:\\APP \\NEW.EXE", false},
      {'F', "C:\\NEW.EXE", false},
      {'F', "C:\\WINDOWS\\WIN.INI", true},
      {'F', "C:\\WINDOWS\\SYSTEM.INI", false},
      {'F', "C:\\TREE\\SUB\\NEW\\DEEP.DAT", true},
      {'F', "C:\\TREE\\NEW.DAT", true},
      {'F', "C:\\TREEX\\NEW.DAT", false},
      {'F', "C:\\TREE\\LINK\\NEW.DAT", false},
      {'F', "C:\\TREE\\LINK\\NEW\\DEEP.DAT", false},
      {'F', "C:\\SAVE\\APP.006", false},
      {'F', "C:\\PROG\\PURGR17", false},
      {'D', "C:\\TREE\\NEW", true},
      {'D', "C:\\TREE", false},
      {'D', "C:\\TREE\\LINK", false},
      {'D', "C:\\APP\\NEW", false},
      {'R', "C:\\SAVE\\APP.006", true},
      {'R', "C:\\SAVE\\SUB\\APP.006", false},
      {'R', "C:\\APP\\APP.006", false},
      {'S', "C:\\WINDOWS\\win.ini", true},
      {'S', "C:\\APP\\WIN.INI", false},
      {'I', "C:\\WINDOWS\\WIN.INI", true},
      {'I', "C:\\WINDOWS\\WIN.INIX", false},
      {'H', "C:\\WINDOWS\\WIN.INI", true},
      {'H', "C:\\AUTOEXEC.BAT", false},
      {'P', "C:\\WINDOWS\\WIN.INI", true},
      {'P', "C:\\TREE\\X.INI", false},
      {'G', "system.reg", true},
      {'G', "user.reg", false},
      {'L', "C:\\TREE\\SUB\\NEW.LNK", true},
      {'L', "C:\\APP\\NEW.LNK", true},
      {'L', "C:\\OTHER\\NEW.LNK", false},
      {'L', "C:\\TREE\\LINK\\NEW.LNK", false},
  };
  for (const Case& c : cases) {
    common::ManifestEntry e;
    e.kind = static_cast<common::ManifestKind>(c.kind);
    e.path = c.path;
    common::ManifestCheckWhy why;
    EXPECT_EQ(check(e, why), c.taken) << c.kind << " " << c.path;
  }
}

// A shallow tree (the home, Y:, which holds the prefix) writes nothing
// into what it never covers, by any name of it: the prefix, another tree
// (which takes what is its own), the save directory.
TEST_F(PutBack, AShallowTreeNeverWritesIntoWhatItDoesNotCover) {
  const fs::path home = Machine().Top();
  Machine().MapDriveTo('Y', home);
  Machine().MakeDir("Desktop", 'Y');
  Machine().MakeDir("Old", 'Y');
  fs::create_directory_symlink(Machine().Prefix(), home / "wine");
  auto& cfg = Sup().config;
  common::WatchedDir desktop{"Y:\\Desktop", "DESKTOP"};
  common::WatchedDir whole{"Y:\\", "HOME"};
  whole.shallow = true;
  cfg.WatchedTrees = {desktop, whole};
  const common::ManifestCheck check = eraser::WatchedPlacesCheck(cfg);
  struct Case {
    char kind;
    const char* path;
    bool taken;
  } const cases[] = {
      {'F', "Y:\\added.txt", true},
      {'D', "Y:\\New", true},
      {'F', "Y:\\New\\sub\\a.txt", true},
      {'F', "Y:\\Desktop\\App.desktop", true},
      {'F', "Y:\\prefix\\drive_c\\EVIL.EXE", false},
      {'D', "Y:\\prefix\\drive_c\\NEW", false},
      {'F', "Y:\\wine\\drive_c\\EVIL.EXE", false},
      {'D', "Y:\\wine", false},
      {'F', "Y:\\drive_c\\SAVE\\APP.006", false},
  };
  for (const Case& c : cases) {
    common::ManifestEntry e;
    e.kind = static_cast<common::ManifestKind>(c.kind);
    e.path = c.path;
    common::ManifestCheckWhy why;
    EXPECT_EQ(check(e, why), c.taken) << c.kind << " " << c.path;
    if (!c.taken) {
      EXPECT_NE(why.english.find(", which the shallow tree Y:\\ never covers"), std::string::npos)
          << c.path << ": " << why.english;
    }
  }
}

TEST(NextFreeBase, AfterTheLastLinePassingNumbersInUse) {
  const auto none = [](int) { return false; };
  EXPECT_EQ(eraser::NextFreeBase({}, none), 1);
  EXPECT_EQ(eraser::NextFreeBase({"1 Office", "4 Tools"}, none), 7);
  EXPECT_EQ(eraser::NextFreeBase({"4 Tools", "1 Office"}, none), 4) << "the last line counts";
  EXPECT_EQ(eraser::NextFreeBase({"1 Office"}, [](int b) { return b == 4 || b == 7; }), 10);
  EXPECT_EQ(eraser::NextFreeBase({"x Office"}, none), std::nullopt);
  EXPECT_EQ(eraser::NextFreeBase({"994 Last"}, none), 997);
  EXPECT_EQ(eraser::NextFreeBase({"997 Last"}, none), std::nullopt);
}

// A tree's link that a removal took away comes back as it was, what it led
// to unread and spelt byte for byte.
TEST_F(PutBack, ALinkTakenAwayIsMadeAgain) {
  Sup().config.WatchedTrees = {{"C:\\Program Files", "PROGF"}};
  const std::string target = "../\xC5\x91 a|b/lib.so";
  fs::create_directories(C("Program Files/Tools"));
  fs::create_symlink(target, C("Program Files/Tools/lib.lnk"));
  common::TreeRecord r;
  r.status = common::TreeStatus::kNew;
  r.entry = {"Tools\\lib.lnk", dos::TreeKind::kLink, target.size(), 1767178800, 0, false};
  Put("SAVE/PROGF.006", Lines({common::TreeLine(r)}));
  Remove();
  EXPECT_FALSE(fs::is_symlink(C("Program Files/Tools/lib.lnk")));
  const std::string manifest = Read(Floppy("INST004/MANIFEST.DAT"));
  EXPECT_NE(manifest.find("L 30:C:\\Program Files\\Tools\\lib.lnk 25:../|C5||91| a|7C|b/lib.so\r\n"),
            std::string::npos)
      << manifest;
  PutItBack();
  ASSERT_TRUE(fs::is_symlink(C("Program Files/Tools/lib.lnk")));
  EXPECT_EQ(fs::read_symlink(C("Program Files/Tools/lib.lnk")).string(), target);
  EXPECT_FALSE(fs::exists(Floppy("INST004"))) << "nothing left on A:";
}

}  // namespace

namespace {

// A tree whose root links to the home's Desktop on drive Z: what the
// removal took from there comes back there, and the user's file beside it
// is never touched.
TEST_F(PutBack, WhatWasTakenThroughALinkedRootComesBackThere) {
  const fs::path home = Machine().MapDrive('Z');
  Machine().WriteFile("Desktop/App.desktop", "[Desktop Entry]", 'Z');
  Machine().WriteFile("Desktop/mine.txt", "mine", 'Z');
  Machine().MakeDir("users/ann");
  fs::create_directory_symlink(home / "Desktop", C("users/ann/Desktop"));
  common::WatchedDir tree{"C:\\users\\ann\\Desktop", "DESKTOP"};
  ASSERT_TRUE(dos::TreeRootLink(tree.path, tree.linkTarget).ok());
  Sup().config.WatchedTrees = {tree};
  Put("SAVE/DESKTOP.006", Lines({common::TreeRootLine("Z:\\Desktop"),
                                 eraser_test::RecordedFileLine(home / "Desktop/App.desktop",
                                                               "App.desktop")}));
  Remove();
  EXPECT_FALSE(fs::exists(home / "Desktop/App.desktop"));
  PutItBack();
  EXPECT_EQ(Read(home / "Desktop/App.desktop"), "[Desktop Entry]");
  EXPECT_EQ(Read(home / "Desktop/mine.txt"), "mine");
  EXPECT_EQ(Read(C("SAVE/DESKTOP.006")).rfind("T 10 Z:\\Desktop\r\n", 0), 0U);
}

}  // namespace
