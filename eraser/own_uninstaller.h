// The list's own-uninstaller key: the installation's own uninstaller run in
// the prefix before the removal of what it left, as Purgr17 --uninstall
// does on the command line (eraser/uninstaller.h finds the entry and checks
// what may run).
//
// The driver calls FindOwnUninstaller after the list's walk; BrowsePrompt
// offers the key only where it found a command, asks for the silent flag
// and confirms as the removal letter does; the driver then calls
// RunOwnUninstaller and, when it gives true, RemoveChosen.
#pragma once

#include "eraser/state.h"

namespace eraser {

// Sets OwnUninstaller from the walk's registry results (st.Registry): the
// first entry's command without the user's words, empty when there is no
// entry or it may not run. Clears OwnUninstallerChosen.
void FindOwnUninstaller(State& st);

// Runs OwnUninstaller with OwnUninstallerWords after it, its output kept
// off the screen, and waits for it and for Wine, at most
// UninstallerWaitSeconds ([AttesaDisinstallatore]; the screen says how
// long): past it the uninstaller is stopped as --timeout stops it. Then
// looks at the installation again (BuildFileList in list mode) and shows
// how it ended and what it took and what it left, item by item and
// counted by kind, as --uninstall names them, on a page of its own that
// the arrows scroll; a key goes on. True when the removal of what it left
// is to follow (it ended, failed or ran out of time), false when it did not
// start or was stopped with Ctrl-C: then nothing is removed.
bool RunOwnUninstaller(State& st);

}  // namespace eraser
