// The list of what an installation added: for every watched directory the
// files named in its result file, with their sizes, then the total and the
// INI copies kept for the installation, in a framed box on the right of the
// main frame. The same walk, in removal mode, is the removal itself.
#pragma once

#include "eraser/state.h"
#include "platform/dos.h"

namespace eraser {

inline constexpr std::int16_t kPathColumnChars = 30;

// Draws the list box, starts a new LineList and fills it; adds the sizes of
// the files found to TotalBytes. Leaves the list box's inside as the current
// window.
//   List mode (RemovalMode false): changes nothing on disk.
//   Removal mode: message 67 at the top of the box; every listed file that
//   exists is moved to a:\ (a directory gets messages 43 to 46 and a key and
//   stays; a file whose path or name on A: passes 255 characters is named
//   and stays), and the watched trees' new files are moved (eraser/trees.h);
//   then for the numbers b, b+1, b+2 the directories' and trees' record
//   files are deleted and the INI copies moved to a:\. A result file whose
//   directory or tree still holds entries that the walk left is not
//   deleted but rewritten with their lines alone, and LeftInPlace is set, so
//   that the driver keeps the index line too: nothing recorded is forgotten
//   while it is on disk. A move cancelled with Escape sets RemovalCancelled
//   and ends the walk at once.
// A file whose path is too long to be moved is looked up by its whole path
// and listed with TooLongLine; its size counts in the total.
// A result file that exists but cannot be read raises a RunError.
void BuildFileList(State& st);

// One file line of the list: the path column of the first word of the path
// as the screen shows it (dos::ShownName), and the size column.
Str255 FileLine(const Str255& path, const dos::DirEntry* entry);
// The path column: the path shortened past 30 characters, padded to 30.
Str255 PathColumn(const Str255& path);
// The size column: GroupedNumber(size, 10) + " bytes", or " *" when entry
// is null (a file that is no longer there, or a line never acted on).
Str255 SizeColumn(const dos::DirEntry* entry);

// The size column of a symbolic link that is there: "<LINK>" where a
// folder's line has "<DIR>".
Str255 LinkColumn();

// The removal's notice of an entry that is neither a file, a folder nor a
// link (a pipe, a socket, a device): its path in the path column; it stays,
// recorded.
void ShowSpecialEntry(State& st, const Str255& shownPath);

// The removal's notice of a file whose path is too long to be moved: its
// path as the screen shows it, in the path column; the file stays.
void ShowTooLongEntry(State& st, const Str255& shownPath);

// The line of a file that is there but whose path is too long to be moved:
// the path column and " ! path too long" (Italian: " ! troppo lungo").
Str255 TooLongLine(const common::Support& sup, const Str255& path);
// The size column's text of such a line.
Str255 TooLongMark(const common::Support& sup);

// The prompt under a page: message 35 and one key (ReadNavKey). Arrows
// scroll FirstShownLine between 1 and the list's count; the second of the
// RemovalKeys asks message 42, and the yes letter leads to AskContinue.
void BrowsePrompt(State& st);

// The last question before a removal goes on: message 63 and one key.
// Sets RemovalMode; false for Escape, true for any other key. Unattended,
// false at once: a step on A: that failed is not tried again.
bool AskContinue(State& st);

// The characters before the first blank; the whole text without one.
Str255 FirstWord(const Str255& text);

// The drive, the start of the directory part as far as it fits, "...\" and
// the file name; 30 characters for width 30 and a name of up to 12.
Str255 ShortenPath(const Str255& path, std::int16_t width);

}  // namespace eraser
