// The language and its message catalogue: <language>.MES in the program
// directory, read by the calling program's layout.
#pragma once

#include "common/support.h"

namespace common {

// Reads [Lingua] into Language, then fills the message table and the key
// letters from ProgramDir\<Language>.MES by the layout of sup.program.
// A missing or unreadable file ends the program (RunError with its code).
void LoadMessages(Support& sup);

// Same length and the same characters once a-z are folded to A-Z.
bool SameText(const Str255& a, const Str255& b);

// SameText(Language, "italian").
bool IsItalian(const Support& sup);

// A-Z folding of a single character (a-z only).
char UpCase(char c);

// The eraser's key matching: both sides upper-cased.
bool KeyIs(char pressed, char letter);

}  // namespace common
