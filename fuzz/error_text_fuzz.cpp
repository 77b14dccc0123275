// The error-text lookup: any code, any <language>.err, both programs'
// report forms and the eraser's exit handler.
#include <fuzzer/FuzzedDataProvider.h>

#include <new>

#include "common/failure.h"
#include "fuzz/fuzz_machine.h"
#include "platform/run_error.h"

// The two choices, the code and the address are taken first, so whatever input is left becomes the
// error-text file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool eraser = in.ConsumeBool();
  const bool exitHandler = in.ConsumeBool();
  const int code = in.ConsumeIntegral<int>();
  common::FailureAddress address{in.ConsumeIntegral<std::uint16_t>(),
                                 in.ConsumeIntegral<std::uint16_t>()};
  // The name has to match the Language "english" and the program directory that Session sets, or
  // the lookup would not meet these bytes.
  fuzz::Put("PROG/english.err", in.ConsumeRemainingBytesAsString());

  fuzz::Session s(eraser ? common::Program::kEraser : common::Program::kSnapshot);
  try {
    // Both flags must be set, since the exit handler belongs to the eraser; any other mix takes
    // the plain report.
    if (exitHandler && eraser) {
      // Queued beforehand, as an empty key queue ends the program with a RunError.
      s.backend.PushKey(13);
      common::ExitHandler(s.sup, code, address);
    } else {
      common::ErrorReport(s.sup, code, address);
    }
  } catch (const dos::RunError&) {
  } catch (const std::bad_alloc&) {
  }
  // No result is compared: a crash, or an exception of another type, is the finding.
  return 0;
}
