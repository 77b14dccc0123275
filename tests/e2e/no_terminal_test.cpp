// Both programs without a terminal to run in (standard input from /dev/null
// or a closed pipe, standard output into a pipe, TERM dumb or unset), their
// help into a pipe, and the terminal hanging up in the middle of a before run
// and of a removal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/both_machine.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using eraser_e2e::Crlf;
using eraser_e2e::Disk;
using eraser_e2e::Machine;
using eraser_e2e::MakeMachine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

enum class In { kNull, kClosedPipe, kTerminal };
enum class Out { kTerminal, kPipe };

struct Outcome {
  std::optional<int> status;  // nothing when it had not ended in time
  std::string out, err;
};

// Runs a program of C:\PROG with standard input and output as asked and
// standard error into a pipe, with TERM set (or, given empty, unset).
Outcome RunWithout(const Machine& m, const std::string& program, const std::vector<std::string>& args,
                   In in, Out out, const std::string& term = "xterm-256color") {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  int errPipe[2], outPipe[2], inPipe[2];
  if (pipe(errPipe) != 0 || pipe(outPipe) != 0 || pipe(inPipe) != 0) return {};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("TERM=", 0) != 0 && entry.rfind("WINEPREFIX=", 0) != 0) env.push_back(entry);
  }
  env.push_back("WINEPREFIX=" + (m.Top() / "prefix").string());
  if (!term.empty()) env.push_back("TERM=" + term);
  std::vector<std::string> argv{m.C("PROG/" + program).string()};
  argv.insert(argv.end(), args.begin(), args.end());

  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(in == In::kNull ? devNull : in == In::kClosedPipe ? inPipe[0] : slave, 0);
    dup2(out == Out::kPipe ? outPipe[1] : slave, 1);
    dup2(errPipe[1], 2);
    for (int fd = 3; fd < 64; ++fd) close(fd);
    if (chdir(m.C("PROG").c_str()) != 0) _exit(126);
    execve(a[0], a.data(), e.data());
    _exit(127);
  }
  // The pipe's writer goes away at once: the program's input is at its end.
  for (int fd : {slave, errPipe[1], outPipe[1], inPipe[0], inPipe[1]}) close(fd);

  Outcome result;
  const auto end = std::chrono::steady_clock::now() + 10s;
  std::vector<pollfd> fds{{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}, {master, POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < end) {
    if (poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0 && i == 0) result.err.append(buf, static_cast<std::size_t>(n));
      if (n > 0 && i == 1) result.out.append(buf, static_cast<std::size_t>(n));
      if (n <= 0) {
        if (i < 2) --open;
        fds[i].fd = -1;
      }
    }
  }
  int st = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &st, WNOHANG) == pid) {
      result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    poll(nullptr, 0, 20);
  }
  if (!result.status) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  for (int fd : {errPipe[0], outPipe[0], master}) close(fd);
  return result;
}

class NoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
  }
};

TEST_F(NoTerminal, EachProgramSaysWhatItFoundAndEndsWithoutTouchingTheDisk) {
  struct Case {
    const char* what;
    In in;
    Out out;
    std::string term;
    std::string found;  // the English half of the line
  };
  const Case cases[] = {
      {"stdin from /dev/null", In::kNull, Out::kTerminal, "xterm-256color",
       "standard input is not a terminal"},
      {"stdin from a closed pipe", In::kClosedPipe, Out::kTerminal, "xterm-256color",
       "standard input is not a terminal"},
      {"stdout into a pipe", In::kTerminal, Out::kPipe, "xterm-256color",
       "standard output is not a terminal"},
      {"TERM=dumb", In::kTerminal, Out::kTerminal, "dumb", "terminal TERM=dumb cannot draw the screen"},
      {"TERM unset", In::kTerminal, Out::kTerminal, "", "TERM is not set"},
      {"TERM unknown", In::kTerminal, Out::kTerminal, "no-such\x1b[2J", "unknown terminal type: TERM=no-such?[2J"},
  };
  auto m = MakeMachine();
  const auto before = Disk(m->Top());
  for (const char* program : {"sveltix", "Purgr17"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ", " + c.what);
      const Outcome o = RunWithout(*m, program, {}, c.in, c.out, c.term);
      ASSERT_TRUE(o.status) << "still running";
      EXPECT_EQ(*o.status, 1);
      // One line: the Italian half, then the English one.
      const std::string english = ") / needs a colour terminal of at least 80x17 (" + c.found + ")\n";
      EXPECT_EQ(o.err.rfind(std::string(program) + ": serve un terminale a colori di almeno 80x17 (", 0),
                0u)
          << o.err;
      EXPECT_GE(o.err.size(), english.size());
      EXPECT_EQ(o.err.substr(o.err.size() - std::min(o.err.size(), english.size())), english);
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      EXPECT_EQ(o.out, "");
    }
  }
  EXPECT_EQ(Disk(m->Top()), before);
}

TEST_F(NoTerminal, HelpIntoAPipeIsPrintedAsText) {
  auto m = MakeMachine();
  const auto before = Disk(m->Top());
  for (const char* help : {"--help", "-h", "/?", "/h", "/H"}) {
    SCOPED_TRACE(help);
    const Outcome s = RunWithout(*m, "sveltix", {help}, In::kNull, Out::kPipe);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, "HELP LINE 1\ncaffé HELP LINE 2\n");
    EXPECT_EQ(s.err, "");
    const Outcome e = RunWithout(*m, "Purgr17", {help}, In::kNull, Out::kPipe);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out.rfind("ERASER 1.7\n\nSintassi: ERASER [source dir]\n", 0), 0u) << e.out;
    EXPECT_NE(e.out.find("esso verrà letto dal file UNINSTAL.INI.\n"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("--put-back N"), std::string::npos) << e.out;  // printed, not shown
  }
  // Without its help file (or its configuration) sveltix prints its own lines.
  fs::remove(m->C("PROG/UNINSTAL.INI"));
  const Outcome s = RunWithout(*m, "sveltix", {"--help"}, In::kTerminal, Out::kPipe);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out.rfind("Cannot find help file.\n", 0), 0u) << s.out;
  for (const char* word : {"[Alberi]", "[Registro]", "[IgnoraChiavi]", "[RigheIni]", "[Ripristino]",
                           "SVELTIX --before", "--put-back N"})
    EXPECT_NE(s.out.find(word), std::string::npos) << word << "\n" << s.out;
  // A parameter that is not a help switch still needs the screen.
  const Outcome bad = RunWithout(*m, "Purgr17", {"--help", "C:\\SAVE"}, In::kTerminal, Out::kPipe);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("standard output is not a terminal"), std::string::npos) << bad.err;
  auto after = Disk(m->Top());
  after["drive_c/PROG/UNINSTAL.INI"] = before.at("drive_c/PROG/UNINSTAL.INI");
  EXPECT_EQ(after, before);
}

// A run driven to a point, then ended there by Ctrl-C or by the terminal
// hanging up: both must leave the same disk, and the hang-up must end the
// program (through its exit handler, not by the signal) within the wait.
// The hang-up is tried twice: as it comes (the program gets SIGHUP), and with
// the signal held back from the program (blocked when it starts), so that only
// its key reads meet the end of the terminal's input.
class Hangup : public NoTerminal {
 protected:
  using Drive = std::function<void(e2e::Pty&)>;
  static std::unique_ptr<e2e::Pty> Start(const Machine& m, const std::string& program, bool noSignal) {
    sigset_t hup, old;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    // The program inherits the signal mask of the process that starts it.
    if (noSignal) pthread_sigmask(SIG_BLOCK, &hup, &old);
    auto p = std::make_unique<e2e::Pty>(
        std::vector<std::string>{m.C("PROG/" + program).string()}, 80, 25,
        std::vector<std::string>{"WINEPREFIX=" + (m.Top() / "prefix").string()}, m.C("PROG").string());
    if (noSignal) pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return p;
  }
  void Compare(const std::string& program, const Drive& toPoint, const Drive& afterCtrlC,
               const std::function<void(Machine&)>& prepare = [](Machine&) {}) {
    auto broken = MakeMachine();
    prepare(*broken);
    {
      auto p = Start(*broken, program, false);
      toPoint(*p);
      p->CtrlC();
      afterCtrlC(*p);
      EXPECT_EQ(p->WaitExit(), 0) << p->ScreenText();
    }
    for (bool noSignal : {false, true}) {
      SCOPED_TRACE(noSignal ? "SIGHUP held back" : "SIGHUP");
      auto hungUp = MakeMachine();
      prepare(*hungUp);
      {
        auto p = Start(*hungUp, program, noSignal);
        toPoint(*p);
        p->Hangup();
        EXPECT_EQ(p->WaitExit(10s), 0) << "not ended, or ended by the signal";
      }
      EXPECT_EQ(Disk(hungUp->Top()), Disk(broken->Top()));
    }
  }
};

TEST_F(Hangup, InTheMiddleOfABeforeRun) {
  const Drive none = [](e2e::Pty&) {};
  SCOPED_TRACE("while the name is typed");
  Compare("sveltix",
          [](e2e::Pty& p) {
            ASSERT_TRUE(p.WaitFor(Msg(31))) << p.ScreenText();
            p.SendText("x");
            ASSERT_TRUE(p.WaitFor(Msg(10))) << p.ScreenText();
            p.SendText("Half a na");
            ASSERT_TRUE(p.WaitFor("Half a na"));
          },
          none);
  SCOPED_TRACE("in the pause after the listings");
  Compare("sveltix",
          [](e2e::Pty& p) {
            ASSERT_TRUE(p.WaitFor(Msg(31))) << p.ScreenText();
            p.SendText("x");
            ASSERT_TRUE(p.WaitFor(Msg(10))) << p.ScreenText();
            p.SendText("Paint\r");
            ASSERT_TRUE(p.WaitFor(Msg(76), 15s)) << p.ScreenText();
          },
          none);
}

TEST_F(Hangup, InTheMiddleOfARemoval) {
  // B.DLL is on the diskette already: the removal moves A.EXE, reports B.DLL
  // and waits for a key to go on.
  Compare(
      "Purgr17",
      [](e2e::Pty& p) {
        ASSERT_TRUE(p.WaitFor(Msg(34))) << p.ScreenText();
        p.SendKey(e2e::Pty::kEnter);
        ASSERT_TRUE(p.WaitFor("1 Tools")) << p.ScreenText();
        p.SendKey(e2e::Pty::kEnter);
        ASSERT_TRUE(p.WaitFor(Msg(35))) << p.ScreenText();
        p.SendText("r");
        ASSERT_TRUE(p.WaitFor(Msg(42))) << p.ScreenText();
        p.SendText("y");
        ASSERT_TRUE(p.WaitFor(Msg(63))) << p.ScreenText();
        p.SendKey(e2e::Pty::kEnter);
        ASSERT_TRUE(p.WaitFor("err254")) << p.ScreenText();
        p.Settle();
      },
      [](e2e::Pty& p) {
        // The exit handler's last key.
        ASSERT_TRUE(p.WaitFor(Msg(49))) << p.ScreenText();
        p.SendKey(e2e::Pty::kEnter);
      },
      [](Machine& m) { Machine::Write(m.A("B.DLL"), "older"); });
}

}  // namespace
