// The language and its message catalogue: <language>.MES in the program
// directory, read by the calling program's layout.
#pragma once

#include "common/support.h"
#include "common/text.h"

namespace common {

// The file lines of the layout (85 lines; the eraser reads the first 79).
inline constexpr int kMessageFileLines = 85;
inline constexpr int kEraserMessageLines = 79;

// Messages kFirstAddedMessage to kLastMessage stand on the lines after the
// 85 of the layout (message n on line n + 4) and are read by both programs.
// A language file that ends before such a line (an older or a user-made
// one) gives that message its built-in English text (AddedMessageText).
Str255 AddedMessageText(int n);

// Reads [Lingua] into Language (empty when the section is missing, after
// its report), then fills the message table and the key letters from
// ProgramDir\<Language>.MES by the layout of sup.program: every entry the
// layout does not fill is empty; a file with fewer lines gives empty
// messages for the missing ones. The four key lines (8, 11, 37, 44) are
// checked in both programs: one that is missing, or whose first 3, 2, 2, 3
// characters are not all letters (a blank or control character, or the
// line too short), gets a report in red in both languages naming the file
// and the line, and sets ErrorStop, so that the driver ends the program
// before anything is written. A missing or unreadable file ends the
// program: RunError with its code.
void LoadMessages(Support& sup);

// SameText(Language, "italian").
bool IsItalian(const Support& sup);


// The eraser's key matching: both sides upper-cased.
bool KeyIs(char pressed, char letter);

// The snapshot program's key matching (FirstUseKeys): only the pressed key
// is upper-cased, so a lower-case letter in the file never matches.
bool KeyIsExact(char pressed, char letter);

}  // namespace common
