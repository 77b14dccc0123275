/*
 * Makes writes to the save directory wait for its lock, asking the user until it is free or giving
 * up, and at start-up skips the clearing of scratch files while the lock is held elsewhere.
 */
#include "common/save_lock.h"

#include "common/scratch.h"

namespace common {
namespace {

constexpr std::uint8_t kEscape = 27;

void WriteLine(screen::Screen& scr, const Str255& text) {
  scr.WriteText(Cut255(text));
  scr.EndLine();
}

}  // namespace

bool TakeSaveDirLock(Support& sup, dos::DirectoryLock& lock) {
  screen::Screen& scr = sup.screen;
  const Str255& dir = sup.config.SaveDir;
  while (lock.Take(dir) == dos::kLockViolation) {
    const int attr = scr.TextAttr();
    scr.SetTextColour(screen::kRed);
    WriteLine(scr, "La directory dei salvataggi " + dir + " \x8A in uso da un altro programma.");
    if (!sup.Unattended) WriteLine(scr, "Un tasto per riprovare, Esc per terminare.");
    scr.SetTextColour(screen::kYellow);
    WriteLine(scr, "The save directory " + dir + " is in use by another program.");
    if (sup.Unattended) return false;
    WriteLine(scr, "Press a key to try again, Escape to stop.");
    // Rebuilds the caller's colour from the attribute byte: the low four bits are the foreground,
    // and blink moves from bit 7 to 16, so 0x8E gives 14 + 16 = 30.
    scr.SetTextColour((attr & 0x0F) | ((attr & 0x80) != 0 ? 16 : 0));
    const std::uint8_t key = scr.ReadKey();
    // Left unread, the scan code would answer the next notice at once.
    if (key == 0) scr.ReadKey();  // an extended key's scan code: a retry
    if (key == kEscape) return false;
  }
  return true;
}

void ClearLeftScratchFiles(Support& sup) {
  dos::DirectoryLock lock;
  if (lock.Take(sup.config.SaveDir) != dos::kLockViolation) ClearScratchFiles(sup);
}

}  // namespace common
