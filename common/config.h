// UNINSTAL.INI in the program directory: finding the program directory, the
// presence test, the section reader and the value writer.
#pragma once

#include "common/support.h"

namespace common {

// Fills ProgramDir and ProgramFileName from the program's own DOS path.
void FindProgramDirectory(Support& sup);

// ProgramDir + "\UNINSTAL.INI".
Str255 ConfigPath(const Support& sup);

// True when UNINSTAL.INI is in the program directory; otherwise the
// bilingual notice in red, ErrorStop set, false.
bool RequireConfigFile(Support& sup);

// Clears ErrorStop, reads one section ("[SaveDir]", "[Lingua]",
// "[NomiFile]", "[RichiestaNome]", "[WinDir]") into the configuration
// values; a missing section gets the Italian report and sets ErrorStop. In
// the eraser, "[SaveDir]" is followed by the save-directory check (asks
// until an existing entry is named). I/O failures raise a RunError.
void ReadSection(Support& sup, const Str255& header);

// The snapshot program's [WinDir]: default "C:\WINDOWS", cut at the first
// blank after the first character.
void ReadWindowsDir(Support& sup);

// Replaces the value line after the (case-exact) header; the file keeps its
// lines (at most 30, each cut to 80 characters). Written atomically.
void WriteSectionValue(Support& sup, const Str255& header, const Str255& value);

}  // namespace common
