// UNINSTAL.INI as anything a user or an installer may leave there: every
// section read, then one value written back and read again.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/config_screen.h"
#include "fuzz/fuzz_machine.h"
#include "platform/run_error.h"
#include "platform/screen.h"

namespace {

constexpr std::array<const char*, 5> kHeaders{"[SaveDir]", "[Lingua]", "[NomiFile]",
                                              "[RichiestaNome]", "[WinDir]"};

// The value line the writer stores: cut before CR, LF or ^Z, then to 255.
std::string Stored(std::string value) {
  auto stop = value.find_first_of("\r\n\x1a");
  if (stop != std::string::npos) value.resize(stop);
  return common::Cut255(value);
}

// True when a row of the screen is the reader's missing-section report for
// header. A refused section ([NomiFile] with a bad count or name) sets
// ErrorStop too, but is there.
bool ReportedMissing(const screen::Screen& scr, const std::string& header) {
  const std::string report = "Sezione " + header + " non presente.";
  const std::vector<screen::Cell>& cells = scr.Cells();
  const auto width = static_cast<std::size_t>(screen::kColumns);
  for (std::size_t row = 0; row + width <= cells.size(); row += width) {
    std::string text;
    for (std::size_t c = row; c < row + width; ++c) text += static_cast<char>(cells[c].ch);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text == report) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t which = in.ConsumeIntegralInRange<std::size_t>(0, kHeaders.size() - 1);
  const std::string value = in.ConsumeRandomLengthString(300);
  fuzz::Put("PROG/UNINSTAL.INI", in.ConsumeRemainingBytesAsString());

  fuzz::Session s(common::Program::kSnapshot);
  auto& cfg = s.sup.config;
  try {
    bool found = false;
    for (std::size_t i = 0; i < kHeaders.size(); ++i) {
      s.scr.ClearWindow();
      common::ReadSection(s.sup, kHeaders[i]);
      if (i == which) found = !ReportedMissing(s.scr, kHeaders[i]);
      fuzz::Require(cfg.IniCount >= 0 && cfg.IniCount <= common::kMaxListEntries, "IniCount");
      fuzz::Require(cfg.DirCount >= 0 && cfg.DirCount <= common::kMaxListEntries, "DirCount");
    }
    common::ReadWindowsDir(s.sup);
    fuzz::Require(cfg.SaveDir.size() <= common::kStr255 && cfg.WindowsDir.size() <= common::kStr255,
                  "values hold at most 255 characters");

    const bool written = common::WriteSectionValue(s.sup, kHeaders[which], value);
    if (written != found)
      std::fprintf(stderr, "header %s: reader %s it, writer %s it\n", kHeaders[which],
                   found ? "found" : "did not find", written ? "wrote" : "refused");
    fuzz::Require(written == found, "the writer finds the section that the reader finds");
    if (!written) return 0;
    const std::string expected = Stored(value);
    s.scr.ClearWindow();
    common::ReadSection(s.sup, kHeaders[which]);
    fuzz::Require(!ReportedMissing(s.scr, kHeaders[which]),
                  "the section is still there after the write");
    if (which == 0) fuzz::Require(cfg.SaveDir == expected, "[SaveDir] reads back as written");
    if (which == 1) fuzz::Require(cfg.Language == expected, "[Lingua] reads back as written");
    if (which == 3)
      fuzz::Require(cfg.AfterRun == (expected == "chiesto"), "[RichiestaNome] reads back");
  } catch (const dos::RunError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
