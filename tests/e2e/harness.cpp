/*
 * Runs a child program on a pseudo-terminal and feeds what it writes into a libvterm emulator, so
 * tests can type at it and read its screen. Pump does all the reading: it keeps the raw bytes,
 * updates the emulator and returns the emulator's replies to the child through Send. Nothing runs
 * in the background, so the screen and cursor only move on while a wait, a settle or a blocked
 * send is pumping. Running collects the exit status once and keeps it for WaitExit and the
 * destructor.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vterm.h>

#include "platform/cp437.h"

#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The sanitizer build runs the programs several times slower, beside the
// other tests of a parallel run: a wait gives them that much longer. A wait
// that is met returns at once all the same.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif

Clock::time_point Deadline(std::chrono::milliseconds timeout) {
  // With a slowdown of 3, a 10 s timeout ends 30 s from now.
  return Clock::now() + timeout * kSlowdown;
}

// Later steps override earlier ones: the inherited environment, then the fixed terminal settings,
// then the caller's changes. So "TERM=dumb" in changes wins over xterm-256color, and a bare "TERM"
// removes it altogether.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    // Only the first '=' splits, so a value may itself contain '='.
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env.erase("LINES");
  env.erase("COLUMNS");
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  env.erase("LC_ALL");
  for (const std::string& change : changes) {
    const auto eq = change.find('=');
    if (eq == std::string::npos) {
      env.erase(change);
    } else {
      env[change.substr(0, eq)] = change.substr(eq + 1);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

int ColourIndex(const VTermColor& c, bool fore) {
  // Defaults are tested first so that they give -1 whatever colour the emulator stores for them.
  if (fore ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a direct RGB colour: none of ours
}

}  // namespace

// libvterm takes plain function pointers, so this friend gets the Pty back from the user pointer
// and sets its private flags.
struct PtyAccess {
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* pty = static_cast<Pty*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) pty->cursorVisible_ = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) pty->inAltScreen_ = val->boolean != 0;
    return 1;
  }
};

// Bright yellow on blue is fore 11, back 4: kPc[3] is 6, plus 8 gives 14; kPc[4] is 1; the result
// is 0x1E. The reverse flag is not applied.
std::uint8_t TermCell::PcAttr() const {
  // ANSI order red, green, yellow, blue... to the PC's blue, green, cyan, red...
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // These stay in force for the terminal's defaults (-1), direct RGB (-2) and palette entries from
  // 16 up.
  int text = 7, background = 0;
  if (fore >= 0 && fore < 16) text = kPc[fore & 7] | (fore >= 8 ? 8 : 0);
  // A bright background loses its brightness, because the top bit of the attribute means blink
  // here.
  if (back >= 0 && back < 16) background = kPc[back & 7];
  if (bold) text |= 8;
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background << 4) | text);
}

Pty::Pty(std::vector<std::string> argv, int columns, int rows, std::vector<std::string> env,
         std::string cwd)
    : columns_(columns), rows_(rows) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy of the table.
  static const VTermScreenCallbacks kCallbacks = {
      nullptr, nullptr, nullptr, &PtyAccess::SetTermProp, nullptr, nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // args and envp point into argv and envStrings, which must stay alive and unchanged until
  // execve. All of it is built before the fork, leaving the child little to do.
  const std::vector<std::string> envStrings = ChildEnvironment(env);
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The size is passed in here so that the program finds it right from its first query.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    // WaitExit reports a failed chdir as 126 and a failed execve as 127. _exit keeps the child
    // from running the test process's exit handlers or flushing its buffers.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, which would make CtrlC ineffective.
    signal(SIGINT, SIG_DFL);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // Pump reads until EAGAIN, and Send relies on a full input queue returning instead of blocking.
  if (pid_ > 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

// True means the terminal is still open, even if nothing arrived. False can come from a call that
// has just read the last bytes, so callers look at the screen once more.
bool Pty::Pump(int timeoutMs) {
  if (master_ < 0 || eof_) {
    // Nothing more can come: a caller waiting for the end still waits.
    poll(nullptr, 0, timeoutMs);
    return false;
  }
  pollfd pfd{master_, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) <= 0) return true;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
      FlushTerminalOutput();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    eof_ = true;  // EIO: the program and every holder of the terminal are gone
    return false;
  }
}

// The terminal's own answers (cursor position reports and such) go back to
// the program as a real terminal would send them.
void Pty::FlushTerminalOutput() {
  char buf[256];
  std::size_t n;
  while ((n = vterm_output_read(vt_, buf, sizeof buf)) > 0) Send(std::string_view(buf, n));
}

void Pty::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The program may be stuck writing output nobody reads; draining it lets the program get
      // back to reading its input.
      Pump(10);
    } else {
      return;
    }
  }
}

void Pty::SendKey(Key key) {
  static const std::map<Key, VTermKey> kKeys = {
      {kEnter, VTERM_KEY_ENTER},   {kTab, VTERM_KEY_TAB},       {kBackspace, VTERM_KEY_BACKSPACE},
      {kEscape, VTERM_KEY_ESCAPE}, {kUp, VTERM_KEY_UP},         {kDown, VTERM_KEY_DOWN},
      {kLeft, VTERM_KEY_LEFT},     {kRight, VTERM_KEY_RIGHT},   {kInsert, VTERM_KEY_INS},
      {kDelete, VTERM_KEY_DEL},    {kHome, VTERM_KEY_HOME},     {kEnd, VTERM_KEY_END},
      {kPageUp, VTERM_KEY_PAGEUP}, {kPageDown, VTERM_KEY_PAGEDOWN},
  };
  // The emulator only queues the key's bytes, encoded for the current cursor-key mode; the flush
  // sends them.
  vterm_keyboard_key(vt_, kKeys.at(key), VTERM_MOD_NONE);
  FlushTerminalOutput();
}

void Pty::SendFunctionKey(int n) {
  vterm_keyboard_key(vt_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), VTERM_MOD_NONE);
  FlushTerminalOutput();
}

void Pty::SendText(std::string_view utf8) { Send(utf8); }

// The terminal turns this byte into SIGINT, unless the program has switched that off and reads it
// as a key.
void Pty::CtrlC() { Send("\x03"); }

bool Pty::WaitFor(std::string_view utf8, std::chrono::milliseconds timeout) {
  const auto end = Deadline(timeout);
  for (;;) {
    if (Find(utf8)) return true;
    if (Clock::now() >= end) return false;
    if (!Pump(20) && !Find(utf8)) {
      // The program is gone: nothing more will come.
      return false;
    }
  }
}

bool Pty::WaitGone(std::string_view utf8, std::chrono::milliseconds timeout) {
  const auto end = Deadline(timeout);
  for (;;) {
    if (!Find(utf8)) return true;
    if (Clock::now() >= end) return false;
    if (!Pump(20)) return !Find(utf8);
  }
}

// Each burst of output starts the quiet period afresh; the 30 s limit stops a program that never
// falls silent from holding the test.
void Pty::Settle(std::chrono::milliseconds quiet) {
  const auto limit = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < limit) {
    const std::size_t before = output_.size();
    if (!Pump(static_cast<int>(quiet.count()))) return;
    if (output_.size() == before) return;
  }
}

bool Pty::Running() {
  if (status_ || pid_ <= 0) return false;
  int st = 0;
  // waitpid hands out a status only once, so it is stored. Exit code 3 gives 3; death by SIGKILL
  // (9) gives 137.
  if (waitpid(pid_, &st, WNOHANG) == pid_) {
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

std::optional<int> Pty::WaitExit(std::chrono::milliseconds timeout) {
  const auto end = Deadline(timeout);
  while (Running()) {
    if (Clock::now() >= end) return std::nullopt;
    Pump(20);
  }
  // Whatever the program wrote before it ended is still in the terminal.
  while (Pump(50)) {
    // A descendant that holds the terminal open could go on writing after the program's end, so
    // the draining is bounded too.
    if (Clock::now() >= end + std::chrono::seconds(2)) break;
    pollfd pfd{master_, POLLIN, 0};
    // Pump returns true on a timeout as well, so this poll tells whether more output is waiting.
    if (poll(&pfd, 1, 50) <= 0) break;
  }
  return status_;
}

void Pty::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  // The emulator needs the size to place cells, the kernel's terminal to report it to the program
  // and raise SIGWINCH.
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void Pty::Hangup() {
  if (master_ >= 0) close(master_);
  // From here Send does nothing, Pump merely sleeps out its timeout, and the destructor does not
  // close the descriptor twice.
  master_ = -1;
}

TermCell Pty::CellAt(int column, int row) const {
  TermCell out;
  // A position off the screen gives a default blank cell, not an error.
  if (column < 1 || column > columns_ || row < 1 || row > rows_) return out;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  out.fore = ColourIndex(cell.fg, true);
  out.back = ColourIndex(cell.bg, false);
  out.bold = cell.attrs.bold != 0;
  out.blink = cell.attrs.blink != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

std::string Pty::TextAt(int column, int row, int length) const {
  std::string out;
  for (int col = column; col < column + length && col <= columns_; ++col)
    cp437::AppendUtf8(out, CellAt(col, row).ch);
  return out;
}

std::string Pty::RowText(int row) const { return TextAt(1, row, columns_); }

std::string Pty::ScreenText() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = RowText(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

// Rows are searched one at a time from the top, so text that wraps onto the next row is not found.
std::optional<std::pair<int, int>> Pty::Find(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row) {
    const std::string line = RowText(row);
    const auto at = line.find(utf8);
    if (at == std::string::npos) continue;
    // Count the cells before the match (one per UTF-8 lead byte).
    int column = 1;
    // For "OK" in "║ é OK" the match is at byte 7, but only four lead bytes precede it, so the
    // column is 5.
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    return std::make_pair(column, row);
  }
  return std::nullopt;
}

int Pty::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int Pty::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

#ifndef SCREEN_PROBE_PATH
#define SCREEN_PROBE_PATH ""
#endif
#ifndef SVELTIX_PATH
#define SVELTIX_PATH ""
#endif
#ifndef ERASER_PATH
#define ERASER_PATH ""
#endif

std::string ProbePath() { return SCREEN_PROBE_PATH; }
std::string SveltixPath() { return SVELTIX_PATH; }
std::string EraserPath() { return ERASER_PATH; }

}  // namespace e2e
