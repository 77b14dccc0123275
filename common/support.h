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

#include "common/config_values.h"
#include "common/message_id.h"
#include "platform/screen.h"

namespace common {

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
