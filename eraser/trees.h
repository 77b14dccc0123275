// What an installation added to the watched trees ([Alberi]), as the list
// shows it and as the removal takes it away. The result lines are read and
// checked through common/records.h.
//
// In the list, a tree's new files come after the watched directories' files,
// each with its full DOS path (shortened past 30 characters) and its size,
// and count in the total; each new directory has a line of its own with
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

#include <vector>

#include "eraser/state.h"

namespace eraser {

// The lines of every tree's result file (those that exist) for the list;
// in removal mode the moves and the directory removals as above. The lines
// of new entries are added to the list and their sizes to TotalBytes; the
// lines of changed files go to changedLines. left gets one entry per
// watched tree, in order: in removal mode, the result lines (as read) of
// what the removal left on disk and recorded. False when a move was
// cancelled (RemovalCancelled is then set and nothing more is done).
bool WalkTreeResults(State& st, std::vector<Str255>& changedLines,
                     std::vector<std::vector<std::string>>& left);

// Adds the group of changed files after the total: its heading and lines,
// nothing when there are none.
void AddChangedGroup(State& st, const std::vector<Str255>& changedLines);

// A tree entry's full DOS path: the tree's path, "\" unless it ends with
// one, and the relative path.
Str255 TreeEntryPath(const common::WatchedDir& tree, const std::string& relative);

}  // namespace eraser
