// Failure codes, their reports, and the eraser's exit handler.
#pragma once

#include <cstdint>

#include "common/support.h"
#include "platform/run_error.h"

namespace common {

// Failure codes that the drivers map themselves.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitBreak = dos::kBreakFailure;  // Ctrl-Break and the ends asked for with 255
inline constexpr int kFailureNoMemory = 203;  // std::bad_alloc

// Where a failure was raised: segment = index (from 1) of the raising source
// file in a fixed table of the programs' sources, offset = line number.
// 0000:0000 when there is none. A file outside the table gives segment ffff.
struct FailureAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};
FailureAddress AddressOf(const dos::RunError& e);

// Writes the report for a failure code at the cursor, in the form of
// sup.program. The text is line `code` of ProgramDir\<Language>.err (line 1
// for a code of 1 or less, empty beyond the end of the file).
// Eraser: yellow message 66, a blank and the text, then colour 7; a missing
// file gives message 68 in the current colours.
// Snapshot: the same text line (a missing file gives "Undefined error;
// couldn't find <Language>.err file." in the current colours), then the line
// "Code: <code>; Address: ssss:oooo", yellow with the text, colour 7 after.
// A failure to open, read or close an existing error-text file raises a
// RunError with its code. The code is kept in LastFailure.
void ErrorReport(Support& sup, int code, FailureAddress address = {});

// The eraser's exit handler, run once at every end with the exit code:
// 0 or 255 writes message 49, waits for a key and clears the window; any
// other code clears the screen less its last row (grey on black) and writes
// the report, "err. n.<code> - ssss:oooo" and message 33, then waits for a
// key. The cursor is made visible first. Returns to the driver, which ends
// the process with exit code 0; a failure inside it (a Ctrl-Break at the key
// wait, an unreadable error-text file) ends it at once, without a second
// report.
void ExitHandler(Support& sup, int exitCode, FailureAddress address);

}  // namespace common
