// Failure codes, their reports, and the eraser's exit handler.
#pragma once

#include <cstdint>

#include "common/support.h"
#include "platform/run_error.h"

namespace common {

// Where a failure was raised: segment = index of the source file in a fixed
// table, offset = line number. 0000:0000 when there is none.
struct FailureAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};
FailureAddress AddressOf(const dos::RunError& e);

// Writes the report for a failure code at the cursor, in the form of
// sup.program (eraser: the text line; snapshot: the text line and the
// "Code: ...; Address: ..." line, address 0000:0000 during a run).
void ErrorReport(Support& sup, int code, FailureAddress address = {});

// The eraser's exit handler: run once at every end with the exit code
// (0 or 255 normal end, anything else a failure code).
void ExitHandler(Support& sup, int exitCode, FailureAddress address);

}  // namespace common
