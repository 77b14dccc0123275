/*
 * Lets the user pick one recorded installation from the index and prepares the state for its
 * removal. LoadInstallations fills the entry list, ChooseInstallation redraws and scrolls it until
 * a key ends the menu, and FindInstallation reads the index anew to confirm the chosen line before
 * it takes the number and reads the settings. The steps hand their results on through State.
 * Errors on opening, reading or closing the index leave through Check as run errors.
 */
#include "eraser/menu.h"

#include <algorithm>

#include "cli/config_screen.h"
#include "cli/version.h"
#include "common/messages.h"
#include "formats/save_dir.h"
#include "common/window.h"
#include "eraser/records.h"
#include "platform/run_error.h"

namespace eraser {

namespace {

Str255 IndexPath(const State& st) { return common::IndexPath(st.sup.config.SaveDir); }

void Check(dos::DosError err) {
  if (err) RAISE(err.code);
}

// At least 1, so that a very low window still shows an entry: a height of 20 gives 14 entries, a
// height of 5 gives 1.
int PageEntries(const State& st) { return std::max(1, st.ListAreaHeight - 6); }

// Draws the menu page and gives the number of entries shown.
int DrawMenu(State& st) {
  screen::Screen& scr = st.sup.screen;
  // The last row drawn may have left green as the background, so blue is set again before the
  // window is cleared.
  scr.SetBackground(screen::kBlue);
  scr.ClearWindow();
  ShowBanner(st);
  scr.SetTextColour(screen::kYellow);
  scr.WriteText(st.sup.messages[common::Msg::kInstallationMenu] + "    (" + st.sup.config.SaveDir +
                ")");
  scr.EndLine();
  scr.EndLine();
  scr.SetTextColour(screen::kLightGrey);
  const int page = PageEntries(st);
  int shown = 0;
  for (int i = 1; i <= st.EntryCount && shown < page; ++i) {
    scr.SetBackground(i == st.SelectedEntry ? screen::kGreen : screen::kBlue);
    // MenuTop is the number of entries scrolled off above the page: with MenuTop 3 and a page of
    // 14, entries 4 to 17 are drawn.
    if (i > st.MenuTop) {
      const Str255& entry = st.InstallationEntries[static_cast<std::size_t>(i - 1)];
      scr.WriteText(entry.substr(0, kMenuEntryChars));
      scr.EndLine();
      ++shown;
    }
  }
  // ChooseInstallation needs this count to tell when the highlight has left the page at the
  // bottom.
  return shown;
}

}  // namespace

IndexLine SplitIndexLine(const Str255& line) {
  // Only the first blank cuts: "12 My Program" gives number "12" and name "My Program".
  auto blank = line.find(' ');
  if (blank == std::string::npos) return {line, ""};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

MenuEnd LoadInstallations(State& st) {
  screen::Screen& scr = st.sup.screen;
  dos::DirEntry entry;
  // A directory with the index's name counts as no index.
  if (!FindEntry(IndexPath(st), entry) || (entry.attr & dos::kAttrDirectory)) {
    scr.WriteText(st.sup.messages[common::Msg::kNoInstallation]);
    scr.EndLine();
    st.sup.ErrorStop = true;
    return MenuEnd::kNoInstallation;
  }
  dos::TextReader reader;
  Check(reader.Open(IndexPath(st)));
  st.InstallationEntries.clear();
  st.EntryCount = 0;
  bool anyText = false;
  do {
    Str255 line;
    Check(reader.ReadLine(line));
    // Empty lines become entries too, so EntryCount cannot tell an index without text from a
    // usable one; anyText does.
    anyText = anyText || !line.empty();
    st.InstallationEntries.push_back(line);
    ++st.EntryCount;
  } while (!reader.AtEnd());
  scr.SetTextColour(screen::kLightGrey);
  if (!anyText) {
    scr.WriteText(st.sup.messages[common::Msg::kNoInstallation]);
    scr.EndLine();
    st.sup.ErrorStop = true;
  }
  scr.EndLine();
  Check(reader.Close());
  return anyText ? MenuEnd::kGoOn : MenuEnd::kNoInstallation;
}

MenuEnd ChooseInstallation(State& st) {
  screen::Screen& scr = st.sup.screen;
  // With a page of 14 and a kept highlight on 20, MenuTop becomes 6 and the page shows entries 7
  // to 20, the highlight on its last row.
  st.MenuTop = 0;
  // The index may have grown shorter since the last pass. The inner max keeps the upper bound from
  // falling below 1, which std::clamp requires.
  st.SelectedEntry = std::clamp(st.SelectedEntry, 1, std::max(1, st.EntryCount));
  // A highlight kept from the last pass may lie below the first page.
  if (st.SelectedEntry > PageEntries(st)) st.MenuTop = st.SelectedEntry - PageEntries(st);
  std::uint8_t key = 0;
  for (;;) {
    int shown = DrawMenu(st);
    key = scr.ReadKey();
    if (key == 13 || key == 27) break;
    // A zero byte announces an extended key, whose scan code is the next byte read; other plain
    // keys only redraw the menu.
    if (key != 0) continue;
    std::uint8_t scan = scr.ReadKey();
    if (scan == screen::kScanUp) {
      st.SelectedEntry = std::max(1, st.SelectedEntry - 1);
      if (st.SelectedEntry < st.MenuTop + 1) --st.MenuTop;
    } else if (scan == screen::kScanDown) {
      st.SelectedEntry = std::min(st.EntryCount, st.SelectedEntry + 1);
      // The highlight moves one entry at a time, so one step of scrolling is enough: from 14 to 15
      // with 14 rows shown, MenuTop goes from 0 to 1.
      if (st.SelectedEntry > st.MenuTop + shown) ++st.MenuTop;
    }
  }
  if (key == 27) {
    st.sup.ErrorStop = true;
    return MenuEnd::kEscape;
  }
  // Needs at least one entry, which LoadInstallations ensures when it gives kGoOn. The line is
  // kept whole because FindInstallation compares whole lines.
  st.ChosenLine = st.InstallationEntries[static_cast<std::size_t>(st.SelectedEntry - 1)];
  st.ChosenName = SplitIndexLine(st.ChosenLine).name;
  return MenuEnd::kGoOn;
}

MenuEnd FindInstallation(State& st) {
  screen::Screen& scr = st.sup.screen;
  st.sup.ErrorStop = false;
  dos::TextReader reader;
  Check(reader.Open(IndexPath(st)));
  bool found = false;
  while (!found && !reader.AtEnd()) {
    Str255 line;
    Check(reader.ReadLine(line));
    found = line == st.ChosenLine;
  }
  Check(reader.Close());
  if (!found) {
    scr.WriteText(st.sup.messages[common::Msg::kInstallationGone]);
    scr.EndLine();
    st.sup.ErrorStop = true;
    return MenuEnd::kGone;
  }
  auto base = BaseNumberOf(SplitIndexLine(st.ChosenLine).number);
  if (!base) {
    scr.WriteText(common::IsItalian(st.sup)
                      ? std::string("Numero di installazione non valido nel file ") +
                            common::kIndexName + ":"
                      : std::string("Invalid installation number in ") + common::kIndexName + ":");
    scr.EndLine();
    scr.WriteText("\"" + st.ChosenLine + "\"");
    scr.EndLine();
    st.sup.ErrorStop = true;
    return MenuEnd::kBadNumber;
  }
  st.ChosenBase = static_cast<std::int16_t>(*base);
  // A base of at most 997 keeps this number within three digits.
  st.ResultExt = ExtensionText(st.ChosenBase + 2);
  common::Support& sup = st.sup;
  // The first refusal ends the chain, and the sections after it are not read.
  if (!common::ReadSection(sup, "[NomiFile]") || !common::ReadTrees(sup) ||
      !common::ReadPutBackChoices(sup))
    return MenuEnd::kSettingsRefused;
  if (sup.config.TakeIniLinesOut) common::ReadWindowsDirQuietly(sup);
  if (!common::ReadRegistrySections(sup) || !common::ReadUninstallerWait(sup))
    return MenuEnd::kSettingsRefused;
  return MenuEnd::kGoOn;
}

void ShowBanner(State& st) {
  screen::Screen& scr = st.sup.screen;
  scr.SetTextColour(screen::kCyan);
  common::CenterLine(scr, "SVELTIX: per ALLEGGERIRE Windows");
  common::CenterLine(scr, "Disinstallatore by Ottavix.");
  common::CenterLine(scr, std::string("VERSIONE ") + common::kVersion);
  scr.WriteText("       Programma");
  scr.SetTextColour(screen::kLightRed);
  scr.WriteText(" Eraser");
  scr.SetTextColour(screen::kCyan);
  scr.WriteText(" - eliminazione applicazioni trattate con Sveltix.");
  scr.EndLine();
  scr.SetTextColour(screen::kLightGrey);
  scr.EndLine();
  // Must equal the lines written above: three centred, the programme line and a blank one.
  st.BannerHeight = 5;
}

}  // namespace eraser
