// The list of what an installation added: for every watched directory the
// files named in its result file, with their sizes, then the total and the
// INI copies kept for the installation, in a framed box on the right of the
// main frame, drawn from the installation's plan (plan.h). In removal mode the
// plan is applied first: that is the removal itself.
#pragma once

#include "eraser/plan.h"
#include "eraser/state.h"
#include "platform/dos.h"

namespace eraser {

// Draws the list box, starts a new LineList and fills it: the plan of the
// chosen installation (BuildPlan, plan.h), in removal mode applied
// (after message 67 at the top of the box and the manifest begun), then the
// list drawn from it (DrawPlan), which adds the sizes of the files found to
// TotalBytes. Leaves the list box's inside as the current window.
//   List mode (RemovalMode false): changes nothing on disk; State::Added and
//   State::Registry hold the plan's items and registry results.
//   Removal mode: every listed file that exists is moved to a:\ (a
//   directory gets messages 43 to 46 and a key and stays; a file whose path
//   or name on A: passes 255 characters is named and stays), and the
//   watched trees' new files are moved (eraser/trees.h); then for the
//   numbers b, b+1, b+2 the directories' and trees' record files are
//   deleted and the INI copies moved to a:\. A result file whose directory
//   or tree still holds entries that the walk left is not deleted but
//   rewritten with their lines alone, and LeftInPlace is set, so that the
//   driver keeps the index line too: nothing recorded is forgotten while it
//   is on disk. A move cancelled with Escape sets RemovalCancelled and ends
//   the walk at once. State::Added and State::Registry hold what the
//   removal met, in order, each with its outcome.
// A file whose path is too long to be moved is looked up by its whole path
// and listed with TooLongLine; its size counts in the total.
// A result file that exists but cannot be read raises a RunError, before
// anything is moved.
void BuildFileList(State& st);

// The list's lines of a plan (plan.h), added to the list started: the
// headings, each result's lines, the total (the plan's counted sizes added
// to TotalBytes first), the changed files, the registry groups, the INI
// copies and the closing dashes. After a removal, the lines of what it
// reached, up to where it stopped (Plan::stop). Without State::ListLines
// (a command's run) only the total is added, as the lines would count it.
void DrawPlan(State& st, const Plan& plan);

// The list box's right edge for the screen as it is: 77 on 80 columns,
// three columns from the edge of a wider one.
int ListBoxRight(const screen::Screen& scr);
// The characters of a list line that the list box shows: 80 (a longer line
// runs on to the next row, as the list always showed it), or the box's
// width where that is more.
std::size_t ListShownChars(const State& st);
// Draws the list box again for the screen's width when it is not drawn for
// it (ListBoxRight), and lays the list's lines out again for it; the box's
// inside is then the current window. A list drawn in removal mode keeps its
// lines.
void FitListToScreen(State& st);


// The prompt under a page: message 35 and one key (ReadNavKey). Arrows
// scroll FirstShownLine between 1 and the list's count; a change of the
// screen's width fits the list to it (FitListToScreen). A list that finds
// (ListFinds) takes Tab: the whole-list view (ShowWholeList). the second of the
// RemovalKeys asks message 42, and the yes letter leads to AskContinue.
// Where OwnUninstaller names a command (own_uninstaller.h), a line under
// message 35 offers kOwnUninstallerKey: it asks for the silent flag to
// pass (a line, empty for none), then message 42 and AskContinue as the
// removal letter does, and sets OwnUninstallerChosen and its words.
inline constexpr char kOwnUninstallerKey = 'U';
void BrowsePrompt(State& st);

// The whole-list view: the list on the whole screen, its lines laid out with
// whole paths, a line of its keys on top. Arrows up and down, PgUp, PgDn,
// Home and End move FirstShownLine; left and right scroll sideways where a
// line is wider than the screen; a change of the screen's width draws it
// again; Tab or Escape ends it, the screen and the list box as they were.
void ShowWholeList(State& st);

// The last question before a removal goes on: message 63 and one key.
// Sets RemovalMode; false for Escape, true for any other key. Unattended,
// false at once: a step on A: that failed is not tried again.
bool AskContinue(State& st);


}  // namespace eraser
