// The language file as anything: short, long, binary, without line ends,
// and a [Lingua] value that tries to name a file elsewhere.
#include <fuzzer/FuzzedDataProvider.h>

#include <new>

#include "common/messages.h"
#include "fuzz/fuzz_machine.h"
#include "platform/run_error.h"

// Each input is spent in a fixed order: two flags, perhaps a language name of up to 300 bytes,
// then all that is left as the message file. Another order would give saved inputs a different
// meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool eraser = in.ConsumeBool();
  std::string language = "english";
  if (in.ConsumeBool()) language = in.ConsumeRandomLengthString(300);
  fuzz::Put("PROG/UNINSTAL.INI", fuzz::Lines({"[Lingua]", language}));
  fuzz::Put("PROG/english.MES", in.ConsumeRemainingBytesAsString());

  fuzz::Session s(eraser ? common::Program::kEraser : common::Program::kSnapshot);
  try {
    common::LoadMessages(s.sup);
    const auto& msg = s.sup.messages;
    // Message numbers run from 1 up to and including kMessageCount. The checks apply only to a
    // load that returns; a RunError or bad_alloc is an accepted end.
    for (int n = 1; n <= common::kMessageCount; ++n)
      fuzz::Require(msg[n].size() <= common::kStr255, "a message holds at most 255 characters");
    fuzz::Require(msg.FirstUseKeys.size() == 3 && msg.YesNoKeys.size() == 2 &&
                      msg.RemovalKeys.size() == 2 && msg.FinalKeys.size() == 3,
                  "key letters keep their counts");
  } catch (const dos::RunError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
