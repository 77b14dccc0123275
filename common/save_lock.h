// The save directory's lock, as both programs take it before they write
// there and give it back when their writes are done (platform/lock.h).
#pragma once

#include "common/support.h"
#include "platform/lock.h"

namespace common {

// Takes the lock on SaveDir into `lock`. While another program holds it,
// shows the notice in both languages (Italian first, with the save
// directory) and waits for a key: Escape gives false, nothing held and
// nothing written; any other key tries again. Unattended, the notice
// without its key line, and false at once. True when taken, and also when
// the lock cannot be had for another reason (a save directory that is
// missing or cannot be written): the writes that follow report that
// themselves.
bool TakeSaveDirLock(Support& sup, dos::DirectoryLock& lock);

// ClearScratchFiles (common/scratch.h) at start-up, unless another program
// holds the save directory's lock: its scratch files are then in use, not
// left over.
void ClearLeftScratchFiles(Support& sup);

}  // namespace common
