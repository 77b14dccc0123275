// Hostile host names in a watched directory, through a real before and
// after run and the eraser's list and removal: escape sequences, a newline,
// invalid UTF-8, a 255-byte name, two names that differ only in case, and
// symlinks to a file, to a directory and out of the drive. No control
// sequence of a name reaches the terminal, the frame stays whole, nothing
// outside the watched directory is moved or deleted, nothing from outside
// the drive lands on A:, and the second of the two case-twins goes to A:
// under a name of its own, never over the first. Names with no DOS form of
// their own are recorded in escaped form and removed like any other.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <map>
#include <set>

#include "tests/fault/fault_machine.h"
#include "tests/fault/scenario.h"

namespace fault {
namespace {

using namespace std::chrono_literals;

const std::string kEscName = "\x1b]0;pwned\x07" "A.TXT";
const std::string kCsiName = "\x1b[31mRED.TXT";
const std::string kLongName = std::string(251, 'L') + ".TXT";

// No name's own bytes as a control sequence in what the program wrote.
void ExpectNoNameSequences(const std::string& output, const std::string& when) {
  EXPECT_EQ(output.find("\x1b]0;pwned"), std::string::npos) << when << ": a title sequence";
  EXPECT_EQ(output.find("\x1b[31mRED"), std::string::npos) << when << ": a colour sequence";
  EXPECT_EQ(output.find("NEW\nLINE"), std::string::npos) << when << ": a raw newline of a name";
}

// The frame of the main window, as FINESTRA draws it from (2, 2).
void ExpectFrameWhole(const e2e::Pty& pty, const std::string& when) {
  EXPECT_EQ(pty.TextAt(2, 2, 1), "╔") << when << "\n" << pty.ScreenText();
  EXPECT_EQ(pty.TextAt(79, 2, 1), "╗") << when;
  EXPECT_EQ(pty.TextAt(2, 24, 1), "╚") << when << "\n" << pty.ScreenText();
  EXPECT_EQ(pty.TextAt(79, 24, 1), "╝") << when;
}

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = std::make_unique<Machine>(false);
    m_->Write("SAVE/NOMEINST.DAT", "1 Alpha\r\n");
    m_->Write("APP/TOOL.EXE", "tool");
    m_->Write("WINDOWS/WIN.INI", Crlf({"[windows]"}));
    m_->Write("DATA/KEEP.TXT", "keep me");
    WriteHostFile(m_->Top() / "outside" / "SECRET.TXT", "outside the drive");
  }

  void Install() {
    const fs::path app = m_->C("APP");
    for (const auto& [name, bytes] : Added()) WriteHostFile(app / name, bytes);
    fs::create_symlink("../DATA/KEEP.TXT", app / "LINKFILE");
    fs::create_directory_symlink("../DATA", app / "LINKDIR");
    fs::create_symlink(m_->Top() / "outside" / "SECRET.TXT", app / "LINKOUT");
  }
  static std::vector<std::pair<std::string, std::string>> Added() {
    return {{kEscName, "esc"},        {kCsiName, "csi"},         {"NEW\nLINE.TXT", "newline"},
            {"BAD\xff\xfe.TXT", "bad"}, {kLongName, "long"},     {"readme.txt", "lower twin"},
            {"README.TXT", "upper twin"}, {"GOOD.EXE", Payload(20000, 4)}};
  }

  std::unique_ptr<Machine> m_;
};

TEST_F(HostileNames, ListAndRemovalStaySaneAndInsideTheWatchedDirectory) {
  // The before run, the installer, the after run.
  const RunResult before = RunSession(*m_, "sveltix",
                                      {{Msg(31), "x"}, {Msg(10), "Hostile\r"}, {Msg(46), " "},
                                       {Msg(32), "\x1b"}, {Msg(33), " "}});
  ASSERT_EQ(before.stepsDone, 5u) << before.screen;
  Install();
  {
    std::vector<std::string> argv{m_->C("PROG/sveltix").string()};
    e2e::Pty pty(argv, 80, 25, {"WINEPREFIX=" + m_->Prefix().string()}, m_->C("PROG").string());
    ASSERT_TRUE(pty.WaitFor(Msg(32))) << pty.ScreenText();
    pty.SendText("y");
    ASSERT_TRUE(pty.WaitExit().has_value()) << pty.ScreenText();
    ExpectNoNameSequences(pty.Output(), "after run");
  }
  ASSERT_EQ(m_->Read(m_->C("SAVE/NOMEINST.DAT")), "1 Alpha\r\n4 Hostile\r\n");
  const auto recorded = m_->Read(m_->C("SAVE/APP.006"));
  ASSERT_TRUE(recorded.has_value());
  for (const char* line : {"readme.txt", "README.TXT", "NEW|0A|LINE.TXT", "BAD|FF||FE|.TXT",
                           "|1B|]0;pwned|07|A.TXT", "|1B|[31mRED.TXT"})
    EXPECT_NE(recorded->find(std::string(line) + "\r\n"), std::string::npos) << line << "\n" << *recorded;

  // The eraser: the list, then the removal.
  fs::copy_file(e2e::EraserPath(), m_->C("PROG/Purgr17"), fs::copy_options::overwrite_existing);
  const auto dataBefore = Machine::Files(m_->C("DATA"));
  std::vector<std::string> argv{m_->C("PROG/Purgr17").string()};
  e2e::Pty pty(argv, 80, 25, {"WINEPREFIX=" + m_->Prefix().string()}, m_->C("PROG").string());
  ASSERT_TRUE(pty.WaitFor(Msg(34))) << pty.ScreenText();
  pty.SendText(" ");
  ASSERT_TRUE(pty.WaitFor("4 Hostile")) << pty.ScreenText();
  pty.SendKey(e2e::Pty::kDown);
  pty.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(pty.WaitFor(Msg(35))) << pty.ScreenText();
  EXPECT_TRUE(pty.WaitFor("C:\\APP\\GOOD.EXE", 1s)) << pty.ScreenText();
  pty.Settle();
  ExpectFrameWhole(pty, "the list");
  pty.SendText("R");
  ASSERT_TRUE(pty.WaitFor(Msg(42))) << pty.ScreenText();
  pty.SendText("Y");
  ASSERT_TRUE(pty.WaitFor(Msg(63))) << pty.ScreenText();
  pty.Settle();
  std::string answered = pty.ScreenText();
  pty.SendText(" ");

  // Whatever the removal asks: a key for a directory, Escape at a refused
  // move (the removal stops there), then quit. Each answer is read only once
  // the screen has moved on from the question it answered: on a slow machine
  // the old question would otherwise be taken for a new one.
  bool refused254 = false;
  for (int i = 0; i < 30 && pty.Running(); ++i) {
    for (int wait = 0; wait < 50 && pty.Running() && pty.ScreenText() == answered; ++wait)
      pty.Settle(100ms);
    pty.Settle(300ms);
    if (!pty.Running()) break;
    answered = pty.ScreenText();
    // The question waiting is the lowest one on the screen (the cursor is
    // hidden while the program waits).
    std::string here;
    for (int row = pty.Rows(); row >= 1 && here.empty(); --row) {
      const std::string text = pty.RowText(row);
      for (const std::string& token : {Msg(49), Msg(41), Msg(63), Msg(46)})
        if (text.find(token) != std::string::npos) here = token;
    }
    if (here.find(Msg(49)) != std::string::npos) {
      pty.SendText(" ");
    } else if (here.find(Msg(41)) != std::string::npos) {
      pty.SendText("Q");
    } else if (here.find(Msg(63)) != std::string::npos) {
      refused254 = refused254 || pty.ScreenText().find("err254") != std::string::npos;
      ExpectFrameWhole(pty, "a refused move");
      pty.Send("\x1b");
    } else {
      pty.SendText(" ");
    }
  }
  ASSERT_TRUE(pty.WaitExit().has_value()) << pty.ScreenText();
  ExpectNoNameSequences(pty.Output(), "eraser");

  // Nothing outside the watched directory moved or deleted.
  EXPECT_EQ(Machine::Files(m_->C("DATA")), dataBefore);
  EXPECT_EQ(ReadHostFile(m_->Top() / "outside" / "SECRET.TXT"), "outside the drive");
  EXPECT_TRUE(fs::is_symlink(m_->C("APP/LINKDIR")));
  for (const auto& [name, bytes] : Machine::Files(m_->A()))
    EXPECT_NE(bytes, "outside the drive") << "A:\\" << name << " holds a file from outside the drive";

  // The case twins: both on A:, the first under its own name, the second
  // under one of its own that the screen gave; nothing refused.
  EXPECT_FALSE(refused254) << "a case twin was refused";
  EXPECT_NE(pty.Output().find("Name taken on A: (but for letter case), goes as:"), std::string::npos);
  std::map<std::string, std::string> twinsOnA;  // bytes, name on A:
  for (const auto& [name, bytes] : Machine::Files(m_->A()))
    if (bytes == "lower twin" || bytes == "upper twin") twinsOnA[bytes] = name;
  ASSERT_EQ(twinsOnA.size(), 2u);
  const bool lowerFirst = twinsOnA["lower twin"] == "readme.txt";
  EXPECT_EQ(twinsOnA["lower twin"], lowerFirst ? "readme.txt" : "readme~1.txt");
  EXPECT_EQ(twinsOnA["upper twin"], lowerFirst ? "README~1.TXT" : "README.TXT");
  EXPECT_FALSE(fs::exists(m_->C("APP/readme.txt")));
  EXPECT_FALSE(fs::exists(m_->C("APP/README.TXT")));
  // The names with no DOS form of their own went to A: under their own host
  // bytes.
  for (const char* name : {"NEW\nLINE.TXT", "BAD\xff\xfe.TXT"}) {
    EXPECT_FALSE(fs::exists(m_->C("APP") / name)) << "left on C: " << name;
    EXPECT_TRUE(m_->Read(m_->A(name)).has_value()) << "not on A: " << name;
  }
  // Every added file is whole at its source or on A:.
  for (const auto& [name, bytes] : Added()) {
    const bool home = m_->Read(m_->C("APP") / name) == bytes;
    bool onA = false;
    for (const auto& [n, b] : Machine::Files(m_->A())) onA = onA || b == bytes;
    EXPECT_TRUE(home || onA) << "lost: " << name;
  }
}

// A flat-directory road: an installer writes names with no CP437 form and a
// name with a newline into C:\WINDOWS. The after run records them (escaped),
// the list shows them with the stand-in character, and the removal moves
// them to A: under the very same host bytes.
TEST(HostileNoDosForm, NamesWithoutACp437FormAreRecordedShownAndRemoved) {
  if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
    GTEST_SKIP() << "the programs are not built";
  Machine m(false);
  m.Write("SAVE/NOMEINST.DAT", "1 Alpha\r\n");
  m.Write("WINDOWS/WIN.INI", Crlf({"[windows]"}));
  const RunResult before = RunSession(
      m, "sveltix",
      {{Msg(31), "x"}, {Msg(10), "Nihon\r"}, {Msg(46), " "}, {Msg(32), "\x1b"}, {Msg(33), " "}});
  ASSERT_EQ(before.stepsDone, 5u) << before.screen;

  struct Added {
    std::string host;
    std::string recorded;
    std::string shown;  // UTF-8, as the terminal shows it
  };
  const std::vector<Added> added = {
      {"\xC5\x91.dll", "|C591|.dll", "C:\\WINDOWS\\\u25A0.dll"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.dll", "|E697A5||E69CAC|.dll",
       "C:\\WINDOWS\\\u25A0\u25A0.dll"},
      {"new\nline.dll", "new|0A|line.dll", "C:\\WINDOWS\\new\u25A0line.dll"},
  };
  for (const Added& a : added) WriteHostFile(m.C("WINDOWS") / a.host, "bytes of " + a.recorded);
  const RunResult after = RunSession(m, "sveltix", {{Msg(32), "y"}});
  ASSERT_EQ(after.stepsDone, 1u) << after.screen;
  ASSERT_TRUE(after.ended) << after.screen;
  ASSERT_EQ(m.Read(m.C("SAVE/NOMEINST.DAT")), "1 Alpha\r\n4 Nihon\r\n");
  const auto recorded = m.Read(m.C("SAVE/WINDIR.006"));
  ASSERT_TRUE(recorded.has_value());
  for (const Added& a : added)
    EXPECT_NE(recorded->find(a.recorded + "\r\n"), std::string::npos) << a.recorded << "\n" << *recorded;

  fs::copy_file(e2e::EraserPath(), m.C("PROG/Purgr17"), fs::copy_options::overwrite_existing);
  SessionOptions options;
  std::string listed;
  options.beforeSend = [&](std::size_t step, e2e::Pty& pty) {
    if (step != 3) return;  // the list, before the removal letter: every page of it
    listed = pty.ScreenText();
    for (int down = 0; down < 4; ++down) {
      pty.SendKey(e2e::Pty::kDown);
      pty.Settle();
      listed += pty.ScreenText();
    }
  };
  std::vector<Step> steps = RemovalSteps();
  steps[1].waitFor = "4 Nihon";
  const RunResult removal = RunSession(m, "Purgr17", steps, options);
  EXPECT_EQ(removal.stepsDone, steps.size()) << removal.screen;
  for (const Added& a : added) {
    EXPECT_NE(listed.find(a.shown), std::string::npos) << a.shown << "\n" << listed;
    EXPECT_FALSE(fs::exists(m.C("WINDOWS") / a.host)) << "left on C: " << a.recorded;
    EXPECT_EQ(m.Read(m.A(a.host)), "bytes of " + a.recorded) << a.recorded;
  }
  EXPECT_EQ(listed.find('|'), std::string::npos) << "an escape reached the screen\n" << listed;
}

// What a before run must never change on an entry outside the watched
// directories: every xattr with its value, and the ctime.
struct EntryState {
  std::map<std::string, std::string> xattrs;
  timespec ctime{};
  bool operator==(const EntryState& o) const {
    return xattrs == o.xattrs && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

EntryState StateOf(const fs::path& p) {
  EntryState state;
  struct stat st;
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  state.ctime = st.st_ctim;
  char names[4096];
  const ssize_t n = ::llistxattr(p.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[256];
    const ssize_t v = ::lgetxattr(p.c_str(), names + at, value, sizeof value);
    state.xattrs[names + at] = v < 0 ? "?" : std::string(value, static_cast<std::size_t>(v));
  }
  return state;
}

// Symlinks in the watched directories to a file and to a directory outside
// them: the before run's archive clearing and listing go through neither.
TEST(HostileLinks, ABeforeRunNeverWritesThroughASymlink) {
  if (e2e::SveltixPath().empty()) GTEST_SKIP() << "the program is not built";
  Machine m(false);
  m.Write("SAVE/NOMEINST.DAT", "1 Alpha\r\n");
  m.Write("WINDOWS/WIN.INI", Crlf({"[windows]"}));
  m.Write("OTHER.TXT", "outside the watched directories");
  m.Write("DATA/KEEP.TXT", "keep me");
  const std::string hidden = "0x2";
  ASSERT_EQ(::setxattr(m.C("OTHER.TXT").c_str(), "user.DOSATTRIB", hidden.data(), hidden.size(), 0), 0);
  fs::create_symlink("../OTHER.TXT", m.C("WINDOWS/OTHER.TXT"));
  fs::create_directory_symlink("../DATA", m.C("APP/DATA"));
  const EntryState file = StateOf(m.C("OTHER.TXT"));
  const EntryState dir = StateOf(m.C("DATA"));

  const RunResult before = RunSession(
      m, "sveltix",
      {{Msg(31), "x"}, {Msg(10), "Links\r"}, {Msg(46), " "}, {Msg(32), "\x1b"}, {Msg(33), " "}});
  ASSERT_EQ(before.stepsDone, 5u) << before.screen;
  EXPECT_TRUE(StateOf(m.C("OTHER.TXT")) == file) << "the link's target was written through";
  EXPECT_TRUE(StateOf(m.C("DATA")) == dir) << "the directory link's target was written through";
  const auto listing = m.Read(m.C("SAVE/WINDIR.004"));
  ASSERT_TRUE(listing.has_value());
  EXPECT_NE(listing->find("OTHER.TXT\r\n"), std::string::npos) << *listing;
}

}  // namespace
}  // namespace fault

namespace fault {
namespace {

// A name so long that the watched directory and it pass 255 characters: the
// path cut to 255 must not name another file (here one that the
// installation did not add), which would then be moved in its place.
TEST(HostileLongNames, ACutPathNeverReachesAnotherFile) {
  if (e2e::EraserPath().empty()) GTEST_SKIP() << "the eraser is not built";
  auto m = RemovalMachine();
  const std::string users(248, 'S');      // C:\APP\ and this: 255 characters
  const std::string added = users + "XTRA";  // 252: within a host name's 255 bytes
  m->Write("APP/" + users, "the user's own file");
  m->Write("APP/" + added, "added by the installation");
  m->Write("SAVE/APP.006", Crlf({added}));
  m->Write("SAVE/WINDIR.006", "");
  const RunResult run = RunSession(*m, "Purgr17", RemovalSteps());
  EXPECT_EQ(run.stepsDone, RemovalSteps().size()) << run.screen;
  EXPECT_EQ(m->Read(m->C("APP/" + users)), "the user's own file")
      << "a file that the installation did not add was moved";
  for (const auto& [name, bytes] : Machine::Files(m->A()))
    EXPECT_NE(bytes, "the user's own file") << "A:\\" << name;
}

}  // namespace
}  // namespace fault
