// Copying and moving one file through the process's 16384-byte buffer (or,
// in the snapshot program's form, by the kernel's own copy where it can),
// with bilingual reports on the screen.
//
// Both forms: the source is searched for first ("File <source> not found."
// when it is missing); an existing destination is never touched ("already
// exists", 254); a header line "Copying file <source>:" (or "Moving ...")
// is written whatever verbose says; data moves in blocks of 16384 bytes; a
// close that fails is always reported. Any failure after the destination was
// created (a read or write error, a full disk, a failed close, Ctrl-Break or
// any other RunError raised meanwhile) closes both files and deletes the
// partial destination before the failure is returned or passed on. A new
// destination has the archive attribute only. With the verify flag on, the
// destination is on its medium when it is closed, before success is told.
// A move checks that the destination holds every byte copied, then deletes
// the source; a failing deletion ends the program (RunError).
#pragma once

#include <cstdint>

#include "common/support.h"
#include "platform/tree_walk.h"

namespace common {

inline constexpr std::int16_t kCopyOk = 255;
inline constexpr std::int16_t kCopyTargetExists = 254;
inline constexpr std::size_t kCopyBufferBytes = 16384;
inline constexpr std::int16_t kProgressBarWidth = 30;

// The eraser's form: returns 255 on success, 254 when the destination exists,
// 101 when a write failed, otherwise the failure code (2 for a missing
// source, 152 at once for a destination drive without a medium). Draws the
// progress bar (width 30) one row below where the cursor stood. Step reports
// only when verbose. Italian when SameText(language, "italian").
// With held (tree_walk.h), the source is that entry: the very file looked up
// is read and, for a move, deleted, whatever is renamed or swapped for a
// link on its way meanwhile (5 when its name no longer stands for it);
// source then only names it in the reports.
std::int16_t CopyFile(Support& sup, const Str255& source, const Str255& destination, bool move,
                      const Str255& language, bool verbose, const dos::HeldEntry* held = nullptr);

// The first half of the eraser's move, for moves made durable in batches:
// everything CopyFile does for a move up to the copy's check, with the copy
// written under the name `scratch` (a scratch name in the destination's
// folder) and closed without waiting for the medium.
// Nothing is renamed and the source stays: the caller flushes the copy,
// gives it the destination's name and only then deletes the source. Results
// as CopyFile's; copiedBytes tells the copy's size, and scratch the name
// written (the destination itself when it was there and could be written
// over, as CopyFile does). held as CopyFile's.
std::int16_t CopyFileToScratch(Support& sup, const Str255& source, const Str255& destination,
                               Str255& scratch, const Str255& language, bool verbose,
                               std::uint64_t& copiedBytes, const dos::HeldEntry* held = nullptr);

// The snapshot program's form: always verbose, no bar, result 255 or 0,
// Italian only for the language text "italian" exactly. The kernel copies
// the data where it can (dos::File::CopyFrom), the buffer where it cannot.
void CopyFile(Support& sup, const Str255& source, const Str255& destination, bool move,
              const Str255& language, int& result);

}  // namespace common
