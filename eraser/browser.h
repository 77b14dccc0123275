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


// The prompt under a page: message 35 and one key (ReadNavKey). Arrows
// scroll FirstShownLine between 1 and the list's count; the second of the
// RemovalKeys asks message 42, and the yes letter leads to AskContinue.
// Where OwnUninstaller names a command (own_uninstaller.h), a line under
// message 35 offers kOwnUninstallerKey: it asks for the silent flag to
// pass (a line, empty for none), then message 42 and AskContinue as the
// removal letter does, and sets OwnUninstallerChosen and its words.
inline constexpr char kOwnUninstallerKey = 'U';
void BrowsePrompt(State& st);

// The last question before a removal goes on: message 63 and one key.
// Sets RemovalMode; false for Escape, true for any other key. Unattended,
// false at once: a step on A: that failed is not tried again.
bool AskContinue(State& st);


}  // namespace eraser
