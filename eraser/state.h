// The eraser's process-wide state: one instance per run, owned by EraserMain
// and passed by reference to every step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/line_list.h"
#include "common/manifest.h"
#include "common/support.h"
#include "platform/screen.h"

namespace eraser {

using common::Str255;

struct State {
  explicit State(common::Support& s) : sup(s) {}
  common::Support& sup;

  std::int16_t ScreenRows = 25;      // R
  std::int16_t BannerHeight = 5;     // lines written by ShowBanner
  std::int16_t ListAreaHeight = 19;  // H = R - BannerHeight - 1
  bool SaveDirFromCommandLine = false;

  // The installation chosen in the current pass.
  Str255 ChosenName;
  Str255 ChosenLine;  // its whole index line, as the menu offered it
  std::int16_t ChosenBase = 0;
  Str255 ResultExt;  // ExtensionText(ChosenBase + 2)

  // The removal's manifest on A: (eraser/journal.h), kept while a removal
  // with [Ripristino] "si" runs; none otherwise.
  std::optional<common::Manifest> Journal;
  Str255 JournalFolder;  // A:\INST<ext(ChosenBase)>

  bool PutBackRun = false;  // /R: the put-back instead of the menu of the index

  bool RemovalMode = false;
  bool RemovalCancelled = false;
  bool LeftInPlace = false;  // the removal left recorded entries on disk
  std::int64_t TotalBytes = 0;  // 64-bit: a total past 2 GiB must not wrap

  // The installation menu: every line of the index, whole (cut to 255).
  std::vector<Str255> InstallationEntries;
  int EntryCount = 0;
  int SelectedEntry = 1;  // kept from pass to pass
  int MenuTop = 0;        // entries scrolled off above the first one shown

  // The browser's list of screen lines and its key reader.
  common::LineList List;
  common::NavState Nav;
  std::int32_t FirstShownLine = 1;
};

// Waits for one key and gives its character; a key without a character
// gives 0, and its scan code is taken too, so that it can never be read as
// a letter by the next question.
inline std::uint8_t ReadAnswerKey(screen::Screen& scr) {
  std::uint8_t c = scr.ReadKey();
  if (c == 0) scr.ReadKey();
  return c;
}

}  // namespace eraser
