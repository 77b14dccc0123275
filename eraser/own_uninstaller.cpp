/*
 * Runs the installed program's own uninstaller before the eraser removes the rest, and shows what
 * that run changed. FindOwnUninstaller prepares the command in st; RunOwnUninstaller notes what is
 * there, runs the command in the Wine prefix, walks the installation again and compares the two
 * states. The result is a scrolling page in English or Italian. The first state must be taken
 * before the run, and the second only after BuildFileList has renewed the walk that ThereNow
 * reads.
 */
#include "eraser/own_uninstaller.h"

#include <algorithm>

#include "common/line_list.h"
#include "common/messages.h"
#include "common/text.h"
#include "eraser/browser.h"
#include "eraser/report.h"
#include "eraser/uninstaller.h"
#include "platform/cp437.h"
#include "platform/prefix_program.h"

namespace eraser {

namespace {

void WriteLine(screen::Screen& scr, const std::string& text) {
  scr.WriteText(common::Cut255(text));
  scr.EndLine();
}

// For the screen only: words are parted by single blanks without quotes, so a word holding a blank
// cannot be told apart. The run itself gets the separate words.
std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
}

// The wait as the screen says it: whole minutes, else seconds.
std::string WaitText(int seconds, bool italian) {
  // 120 gives "2 minutes", while 90 is no whole number of minutes and gives "90 seconds".
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + (italian ? " minuti" : " minutes");
  return std::to_string(seconds) + (italian ? " secondi" : " seconds");
}

struct KindName {
  UninstalledKind kind;
  const char* english;
  const char* italian;
};
// The order here is the order of the kinds in Counted's brackets. A kind without a row would get
// an empty name from NameOf and count in the total alone.
constexpr KindName kKindNames[] = {
    {UninstalledKind::kFile, "file", "file"},
    {UninstalledKind::kFolder, "folder", "cartella"},
    {UninstalledKind::kLink, "link", "collegamento"},
    {UninstalledKind::kOther, "other", "altro"},
    {UninstalledKind::kIniLine, "INI line", "riga INI"},
    {UninstalledKind::kRegistryKey, "registry key", "chiave"},
    {UninstalledKind::kRegistryValue, "registry value", "valore"},
};

const char* NameOf(UninstalledKind kind, bool italian) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return italian ? k.italian : k.english;
  return "";
}

// "3 (file 2, registry key 1)": the total and each kind there is.
std::string Counted(const std::vector<UninstalledItem>& items, bool italian) {
  std::string kinds;
  for (const KindName& k : kKindNames) {
    const auto n = std::count_if(items.begin(), items.end(),
                                 [&](const UninstalledItem& i) { return i.kind == k.kind; });
    // Kinds without items are passed over, so an empty list gives a plain "0" without brackets.
    if (n == 0) continue;
    kinds += (kinds.empty() ? "" : ", ") + std::string(italian ? k.italian : k.english) + " " +
             std::to_string(n);
  }
  return std::to_string(items.size()) + (kinds.empty() ? "" : " (" + kinds + ")");
}

// An item's screen line: its kind and its path (a registry item's in CP437
// as far as it goes), an INI line's text after it.
std::string ItemLine(const UninstalledItem& item, bool italian, std::size_t width) {
  const bool registry = item.kind == UninstalledKind::kRegistryKey ||
                        item.kind == UninstalledKind::kRegistryValue;
  std::string path = item.path;
  // A path that cannot be converted is kept whole as it was; the paths of files and folders are
  // not converted at all.
  if (registry) path = cp437::FromUtf8(item.path).value_or(item.path);
  std::string line = std::string("  ") + NameOf(item.kind, italian) + " ";
  if (item.kind == UninstalledKind::kIniLine) {
    // The INI file's path is not shown, only section and text; a long one loses its end at the
    // final cut.
    line += "[" + item.section + "] " + item.text;
  } else {
    // A path too long keeps its end, which names the entry.
    const std::size_t room = width > line.size() + 12 ? width - line.size() : 12;
    // With width 80 and kind "file" the prefix takes 7 characters and room is 73: a path of 100
    // becomes "..." and its last 70. The minimum room of 12 keeps the unsigned subtractions from
    // wrapping on a narrow screen.
    line += path.size() <= room ? path : "..." + path.substr(path.size() - (room - 3));
  }
  return line.substr(0, width);
}

// What of the installation is there, from st's list walk.
InstalledThere ThereNow(State& st) {
  // The INI lines come from the last walk, so after a change on the disk BuildFileList must run
  // before this.
  std::vector<InstalledIniLine> iniLines;
  for (const IniLine& l : ShowOf(st).iniLines) iniLines.push_back({l.file, l.line});
  return WhatIsThere(st, iniLines);
}

// The uninstaller's result as a page of its own, scrolled with the arrows
// and the page keys; any other key goes on.
void ShowPage(State& st, common::LineList& page) {
  screen::Screen& scr = st.sup.screen;
  const std::int32_t height = std::max(1, st.ListAreaHeight - 10);
  // The first row of the last full page: 25 rows at height 10 give 16, which shows rows 16 to 25.
  // A page that fits gives 1, and the arrows then move nothing.
  const std::int32_t last = std::max(1, page.count - height + 1);
  std::int32_t first = 1;
  const bool italian = common::IsItalian(st.sup);
  for (;;) {
    scr.ClearWindow();
    scr.SetTextColour(screen::kYellow);
    common::ListShow(page, scr, first, height + 1);
    scr.EndLine();
    if (page.count > height)
      WriteLine(scr, italian ? "Frecce e pagine scorrono." : "The arrows and the page keys scroll.");
    WriteLine(scr, st.sup.messages[common::Msg::kPressKey]);
    scr.Present();
    common::ReadNavKey(scr, st.Nav);
    const std::uint8_t key = st.Nav.NavKey;
    if (key == common::kNavDown || key == common::kNavRight) {
      first = std::min(first + 1, last);
    } else if (key == common::kNavUp || key == common::kNavLeft) {
      first = std::max(first - 1, 1);
    } else if (key == common::kNavPageDown || key == common::kNavEnd) {
      // Paging stops at last: from row 1 with height 10 and 25 rows it goes to 11, then 16.
      first = key == common::kNavEnd ? last : std::min(first + height, last);
    } else if (key == common::kNavPageUp || key == common::kNavHome) {
      first = key == common::kNavHome ? 1 : std::max(first - height, 1);
    } else if (key == common::kNavEscape || st.Nav.LastChar != 0) {
      // Nav belongs to st and outlives this page, so the character that closed it is cleared. A
      // key with neither a character nor a meaning here only draws the page again.
      st.Nav.LastChar = 0;
      return;
    }
  }
}

}  // namespace

// Leaves st.OwnUninstaller empty when there is no entry or no command can be made for it. Only the
// first entry found is used, and an earlier choice and its extra words are dropped.
void FindOwnUninstaller(State& st) {
  st.OwnUninstaller.clear();
  st.OwnUninstallerChosen = false;
  st.OwnUninstallerWords.clear();
  const std::vector<UninstallEntry> entries = FindUninstallEntries(st);
  if (entries.empty()) return;
  dos::WinePrograms wine;
  const bool haveWine = dos::FindWine(wine);
  std::string why;
  if (!UninstallerCommand(entries.front(), {}, wine, haveWine, st.OwnUninstaller, why))
    st.OwnUninstaller.clear();
}

// False means that nothing is to be removed, and st.List is then untouched. On true st.List has
// been freed, so the caller must build it again before using its rows.
bool RunOwnUninstaller(State& st) {
  screen::Screen& scr = st.sup.screen;
  const bool italian = common::IsItalian(st.sup);
  const InstalledThere before = ThereNow(st);
  std::vector<std::string> command = st.OwnUninstaller;
  // The extra words go after the command's own, into a copy: st.OwnUninstaller stays as it was
  // found.
  command.insert(command.end(), st.OwnUninstallerWords.begin(), st.OwnUninstallerWords.end());
  const int waitSeconds = st.sup.config.UninstallerWaitSeconds;
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, italian ? "Attesa del disinstallatore e di Wine:"
                         : "Waiting for the uninstaller and for Wine:");
  WriteLine(scr, Joined(command));
  WriteLine(scr, italian ? "Si ferma dopo " + WaitText(waitSeconds, true) + "."
                         : "It is stopped after " + WaitText(waitSeconds, false) + ".");
  // The run holds the program up, so the notice has to be on the screen before it starts.
  scr.Present();
  const dos::PrefixRun run = dos::RunInPrefix(command, waitSeconds, true);
  const dos::HostRunEnd end = run.run.end;
  // Only these three ends stop the removal. After any other the work goes on, whatever exit status
  // the uninstaller gave; the page shows it.
  const bool goOn = end != dos::HostRunEnd::kNotStarted && end != dos::HostRunEnd::kStopped &&
                    end != dos::HostRunEnd::kBrokenTwice;
  if (!goOn) {
    scr.SetTextColour(screen::kLightRed);
    if (end == dos::HostRunEnd::kNotStarted) {
      WriteLine(scr, italian ? "Il disinstallatore non si avvia:" : "The uninstaller does not start:");
      WriteLine(scr, italian ? "non si rimuove nulla." : "nothing is removed.");
    } else {
      WriteLine(scr, italian ? "Interrotto: non si rimuove nulla." : "Stopped: nothing is removed.");
    }
    scr.SetTextColour(screen::kYellow);
    WriteLine(scr, st.sup.messages[common::Msg::kPressKey]);
    ReadAnswerKey(scr);
    return false;
  }

  // What it took and left, item by item, as --uninstall names them: the
  // installation looked at again, as the removal will find it.
  common::ListFree(st.List);
  // The walk is made afresh outside removal mode. Its rows are not needed, so the list is freed
  // again before the comparison.
  st.RemovalMode = false;
  BuildFileList(st);
  common::ListFree(st.List);
  std::vector<UninstalledItem> took, left;
  TookAndLeft(before, ThereNow(st), took, left);

  common::LineList page;
  common::ListStart(page);
  const std::size_t width = ListLineChars(st);
  // Cuts every row to the list's width, as the command's outcome and the counts can be longer than
  // that.
  auto add = [&](const std::string& text) { common::ListAdd(page, text.substr(0, width), false); };
  // An exit status is shown only for a run that ended by itself; otherwise a dash stands in its
  // place.
  const std::string status = end == dos::HostRunEnd::kEnded ? std::to_string(run.run.status) : "-";
  add((italian ? "Il disinstallatore: " : "The uninstaller: ") + dos::OutcomeWord(run) + " (" +
      status + "), Wine " + std::to_string(run.wineMs) + " ms.");
  add(italian ? "Si rimuove quello che ha lasciato." : "What it left is removed.");
  add((italian ? "Ha tolto: " : "It took: ") + Counted(took, italian));
  add((italian ? "Ha lasciato: " : "It left: ") + Counted(left, italian));
  if (!took.empty()) add(italian ? "Tolto:" : "Taken:");
  for (const UninstalledItem& item : took) add(ItemLine(item, italian, width));
  if (!left.empty()) add(italian ? "Lasciato:" : "Left:");
  for (const UninstalledItem& item : left) add(ItemLine(item, italian, width));
  common::ListAdd(page, "", true);
  ShowPage(st, page);
  common::ListFree(page);
  return true;
}

}  // namespace eraser
