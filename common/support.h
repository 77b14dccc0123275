// The common support state: one per program, owned by its driver and passed
// by reference to every step. Holds the screen layer, the configuration
// values, the message table with its key letters, the flag ErrorStop and the
// copy's buffer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/message_id.h"
#include "platform/screen.h"

namespace common {

// A text of at most 255 CP437 characters; longer results are cut.
using Str255 = std::string;
inline constexpr std::size_t kStr255 = 255;
inline Str255 Cut255(std::string text) {
  if (text.size() > kStr255) text.resize(kStr255);
  return text;
}

// Which program runs: the two read different lines of the language file and
// report errors in different forms.
enum class Program { kSnapshot, kEraser };

struct WatchedDir {
  Str255 path;
  Str255 stem;
};

inline constexpr int kMaxListEntries = 10;
// At most this many watched trees ([Alberi]); a stem has 1 to 8 letters or
// digits.
inline constexpr int kMaxTrees = 50;
inline constexpr std::size_t kMaxStemChars = 8;

// Configuration values, filled at start-up from the program's own path and
// UNINSTAL.INI.
struct Config {
  Str255 ProgramDir;       // no trailing backslash
  Str255 ProgramFileName;  // the executable's name with its extension
  // The settings file as a DOS path when it is not UNINSTAL.INI in the
  // program directory (the command line's --config); empty otherwise.
  Str255 ConfigFile;
  Str255 SaveDir;
  Str255 Language;
  Str255 WindowsDir;
  bool AfterRun = false;
  std::int16_t IniCount = 0;
  std::array<Str255, kMaxListEntries> IniNames;  // entry i of the Parts is [i - 1]
  std::int16_t DirCount = 0;
  std::array<WatchedDir, kMaxListEntries> WatchedDirs;  // entry i is [i - 1]
  std::vector<WatchedDir> WatchedTrees;  // [Alberi]: each tree's root path and stem
  bool KeepManifest = false;      // [Ripristino] "si": a removal can be put back from A:
  bool TakeIniLinesOut = false;   // [RigheIni] "togli": a removal takes the added INI lines out

  // [Registro]: each registry file's name in the prefix's root, and its stem.
  std::vector<WatchedDir> RegistryFiles;
  // [IgnoraChiavi]: further key prefixes left out of the comparison.
  std::vector<Str255> IgnoredKeys;
};

inline constexpr int kMessageCount = 81;
// Messages added after the first 81: message n stands on file line n + 4,
// after the 85 lines of the first layout (messages.h).
inline constexpr int kFirstAddedMessage = 82;
inline constexpr int kLastMessage = 95;
static_assert(static_cast<int>(Msg::kManifestUnusable) == kLastMessage);

// Messages 1 to kLastMessage and the key letters of the language file.
struct Messages {
  std::array<Str255, kLastMessage + 1> text;  // text[0] unused
  std::string FirstUseKeys = "   ";  // 3 letters: go on, other dir, stop
  std::string YesNoKeys = "  ";      // 2 letters: yes, no
  std::string RemovalKeys = "  ";    // 2 letters: keep, remove
  std::string FinalKeys = "   ";     // 3 letters: another, quit, forget
  const Str255& operator[](Msg m) const { return (*this)[static_cast<int>(m)]; }
  Str255& operator[](Msg m) { return (*this)[static_cast<int>(m)]; }
  // By number: the loader's and the tests' form.
  const Str255& operator[](int n) const { return text.at(static_cast<std::size_t>(n)); }
  Str255& operator[](int n) { return text.at(static_cast<std::size_t>(n)); }
};

struct Support {
  Support(Program p, screen::Screen& s) : program(p), screen(s) {}
  Program program;
  screen::Screen& screen;
  Config config;
  Messages messages;
  bool ErrorStop = false;
  int LastFailure = 0;  // the code of the last failure that ErrorReport reported
  std::vector<char> CopyBuffer;  // 16384 bytes, allocated at the first copy

  // A run from the command line: no key is ever read. Each step that would
  // ask a question takes the answer that the command gave instead, and one
  // that would wait for a key to retry (a busy save directory, a diskette to
  // put in) gives up as the Escape key would, the screen's text telling why.
  bool Unattended = false;
  // Told how many entries a long listing (a watched tree) has written so
  // far, and once more with done set when it ends; unset on the screen.
  std::function<void(std::uint64_t entries, bool done)> ListingProgress;
};

}  // namespace common
