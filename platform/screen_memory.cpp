#include "platform/dos.h"
#include "platform/screen.h"

namespace screen {

void MemoryBackend::Show(const std::vector<Cell>&, int, int, int, bool cursorVisible) {
  ++shows_;
  cursorShown_ = cursorVisible;
}

Key MemoryBackend::NextKey() {
  // Out of keys: end the run as a Ctrl-Break would, so a test cannot hang.
  if (keys_.empty()) {
    dos::RaiseBreak();
    return Key{3, 0};
  }
  const Key key = keys_.front();
  keys_.pop_front();
  if (key.ch == 3) dos::RaiseBreak();
  return key;
}

void MemoryBackend::PushText(std::string_view text) {
  for (char c : text) PushKey(static_cast<std::uint8_t>(c));
}

}  // namespace screen
