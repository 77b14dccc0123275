// What an installation added to the watched trees ([Alberi]), as the list
// shows it and as the removal takes it away. The result lines are read and
// checked through formats/records.h.
//
// In the list (drawn from the plan, browser.h), a tree's new files come
// after the watched directories' files, each with its full DOS path
// (shortened past 30 characters) and its size, and count in the total; each new directory has a line of its own with
// "<DIR>"; the files that the installation changed are a group of their own
// after the total, kept and outside it. A line that is damaged, leaves its
// tree or names a symbolic link on the way is listed with " *" and never
// acted on. An entry whose path, or its target on A:, is longer than 255
// characters is looked up by its whole path and, when it is there, listed
// as the directories' too-long files are (TooLongLine; a file's size counts
// in the total); it is never acted on and a removal leaves it recorded.
//
// The removal moves every new file of a tree to A:\INST<b>\<stem>\ followed
// by its relative path (the folders made as needed), with the move's
// guarantees; then it removes the tree's new directories that are now empty,
// deepest first. A new directory that still holds something is kept with
// what it holds and named on the screen; it stays recorded when what it
// holds is an entry that the removal left recorded. Changed files are never
// touched.
#pragma once

#include "eraser/plan.h"
#include "eraser/state.h"

namespace eraser {

// The removal of one tree's result as above, applying its plan (plan.h)
// line by line: each entry looked at again and held as it is acted on, its
// item added to State::Added as it is met, then the batch finished and the
// new directories removed. Each line's met, drawn and left say how far the
// removal came and what it left on disk, recorded. False when a move was
// cancelled (RemovalCancelled is then set and nothing more is done).
bool TakeTreeAway(State& st, PlanResult& result);

}  // namespace eraser
