// The lines of the list of what an installation added (the path column,
// the size column, the marks of a link and of a path too long) and the
// removal's notices of an entry that stays where it is.
#pragma once

#include <cstdint>

#include "eraser/state.h"
#include "platform/dos.h"

namespace eraser {

inline constexpr std::int16_t kPathColumnChars = 30;

// One file line of the list: the path column of the first word of the path
// as the screen shows it (dos::ShownName), and the size column.
Str255 FileLine(const Str255& path, const dos::DirEntry* entry);
// The path column: the path shortened past 30 characters, padded to 30.
Str255 PathColumn(Str255 path);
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

// The characters before the first blank; the whole text without one.
Str255 FirstWord(const Str255& text);

// The drive, the start of the directory part as far as it fits, "...\" and
// the file name; 30 characters for width 30 and a name of up to 12.
Str255 ShortenPath(const Str255& path, std::int16_t width);

}  // namespace eraser
