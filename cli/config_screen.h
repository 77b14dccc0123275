// UNINSTAL.INI for a program with a screen: the readers of formats/config.h
// with each refusal shown in red where the cursor stands (ShowConfigFault)
// and the sticky ErrorStop set, as every step of the programs tests it.
//
// Every failing open, read, write or close of the file ends the program:
// RunError with the DOS code (RAISE).
#pragma once

#include "formats/config.h"
#include "common/support.h"

namespace common {

// Fills ProgramDir and ProgramFileName from the program's own path.
void FindProgramDirectory(Support& sup);

// ProgramDir + "\UNINSTAL.INI", or ConfigFile when one is set.
Str255 ConfigPath(const Support& sup);

// True when UNINSTAL.INI (or ConfigFile) is there; otherwise its notice in
// both languages, ErrorStop set, false.
bool RequireConfigFile(Support& sup);

// Clears ErrorStop and reads the section (formats/config.h); a refusal is shown
// and sets ErrorStop. In the eraser, "[SaveDir]" is followed by the
// save-directory check: while no entry of that name exists it names the
// directory with message 26 in red and asks for another one from the
// keyboard (used for this run only); Unattended, it sets ErrorStop after
// naming it instead. True when the section was read and, for the eraser's
// save directory, names an existing directory.
bool ReadSection(Support& sup, const Str255& header);

// [Alberi], [Ripristino] with [RigheIni], and [Registro] with
// [IgnoraChiavi] (formats/config.h); each refusal is shown, in the order found,
// and sets ErrorStop (never cleared here). True when nothing was refused.
bool ReadTrees(Support& sup);
bool ReadPutBackChoices(Support& sup);
bool ReadSetupChoice(Support& sup);
bool ReadUninstallerWait(Support& sup);
bool ReadRegistrySections(Support& sup);

// [WinDir] for the eraser (formats/config.h): nothing is shown and ErrorStop is
// left as it was.
void ReadWindowsDirQuietly(Support& sup);

// The snapshot program's [WinDir]: "nessuna" or a missing section gives
// "C:\WINDOWS" and the line "Default directory: C:\WINDOWS" (a missing
// section's refusal is shown first, ErrorStop cleared again); the value is
// cut at its first blank after the first character.
void ReadWindowsDir(Support& sup);

// Writes the section's value line (formats/config.h). A missing section leaves
// the file unchanged, shows its refusal and returns false (ErrorStop is not
// touched); true when written.
bool WriteSectionValue(Support& sup, const Str255& header, const Str255& value);

}  // namespace common
