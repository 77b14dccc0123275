// UNINSTAL.INI in the program directory: finding the program directory, the
// presence test, the section reader and the value writer.
//
// Every read and write opens the file, works through it from the first line
// and closes it again. Every failing open, read, write or close of the file
// ends the program: RunError with the DOS code (RAISE).
#pragma once

#include "common/support.h"

namespace common {

inline constexpr char kConfigFileName[] = "UNINSTAL.INI";

// Fills ProgramDir (everything before the last backslash of the program's
// own DOS path) and ProgramFileName (everything after it).
void FindProgramDirectory(Support& sup);

// ProgramDir + "\UNINSTAL.INI", or ConfigFile when one is set.
Str255 ConfigPath(const Support& sup);

// True when an entry UNINSTAL.INI (any attributes) is in the program
// directory, or the entry ConfigFile when one is set; otherwise the
// bilingual notice in red (both lines whatever the language; naming
// ConfigFile when set), ErrorStop set, false.
bool RequireConfigFile(Support& sup);

// Clears ErrorStop, finds the first line that equals header under SameText
// and reads the section's value lines into the configuration values:
// "[SaveDir]" SaveDir, "[Lingua]" Language, "[RichiestaNome]" AfterRun
// (true only for "chiesto" exactly), "[WinDir]" WindowsDir, "[NomiFile]"
// IniCount/IniNames and DirCount/WatchedDirs. A value line missing at the end
// of the file reads as empty. A missing section gets the Italian report in
// red and sets ErrorStop. In the eraser, "[SaveDir]" is followed by the
// save-directory check: while no entry of that name exists it asks for
// another one from the keyboard (used for this run only); Unattended, it
// names the directory with message 26 and sets ErrorStop instead.
// [NomiFile] counts: the label is skipped by character count (11 and 16
// characters, line ends included), blanks in front of the number are
// allowed, anything else makes the count 0. The section is refused, with a
// report in red in both languages naming the file's line and ErrorStop set
// (both counts then 0), when a count is outside 0..10, when the file ends
// before the lines a count announces, and when an INI name or a stem is
// empty (or blank) or holds \ / : . * or ?.
void ReadSection(Support& sup, const Str255& header);

// The optional section [Alberi]: one line per watched tree, "STEM=DOS path"
// (blanks around the "=" and around the path are dropped), read into
// WatchedTrees; the section's lines run up to an empty line, a line that
// starts with "[" or the end of the file, and a line that starts with ";" is
// a comment. Read after [NomiFile]: a stem (1 to 8 letters or digits) must
// differ, without letter case, from every other tree's stem, every watched
// directory's stem and every INI name. At most kMaxTrees trees; each path
// must name an existing directory, and no two trees may overlap (the same
// directory, or one below the other, links resolved: a place in two trees
// would be recorded twice). A bad line gets a report in both
// languages naming the line (its number in the file and its text), sets
// ErrorStop and leaves WatchedTrees empty. A missing section is no tree at
// all, without a word.
void ReadTrees(Support& sup);

// The optional sections [Ripristino] ("si" or "no", default "no": KeepManifest)
// and [RigheIni] ("togli" or "lascia", default "lascia": TakeIniLinesOut),
// one value line each, compared under SameText with blanks around it
// dropped. A missing section keeps the default without a word; any other
// value (an empty or missing value line too) gets a report in both
// languages naming the line (its number in the file and its text), sets
// ErrorStop and keeps the defaults.
void ReadPutBackChoices(Support& sup);

// [WinDir] for the eraser: the value cut at its first blank after the first
// character, "C:\WINDOWS" for "nessuna" or a missing section; nothing is
// shown and ErrorStop is left as it was.
void ReadWindowsDirQuietly(Support& sup);

// The optional section [Registro]: one line per registry file of the Wine
// prefix, "STEM=file name" (a bare name in the prefix's root, such as
// "SYSREG=system.reg"), read into RegistryFiles after [Alberi] with the same
// rules for the lines and the stems (unique among trees, directories, INI
// names and registry files); at most 10 files. A bad line is reported as in
// [Alberi], sets ErrorStop and leaves RegistryFiles empty. With registry
// files, the optional section [IgnoraChiavi] is read into IgnoredKeys: one
// key prefix a line (blanks around it dropped), with the same end and
// comment rules. Missing sections are none, without a word.
void ReadRegistrySections(Support& sup);

// The snapshot program's [WinDir]: "nessuna" or a missing section gives
// "C:\WINDOWS" and the line "Default directory: C:\WINDOWS" (a missing
// section's report is shown, ErrorStop cleared again); the value is cut at
// its first blank after the first character.
void ReadWindowsDir(Support& sup);

// Replaces the value line of the section that ReadSection reads (the first
// line equal to header under SameText; a header on the last line gets a value
// line inserted after it). Every other byte of the file stays as it was, and
// the value line keeps its own line end. The scratch file UNINSTAL.$$$
// stands in the file's own directory. The value is cut to 255 characters
// and before any CR, LF or ^Z. The file is replaced atomically (scratch file
// in the same directory, flushed, renamed over it); a read-only file fails
// with 5 as a rewrite would. A missing section leaves the file unchanged,
// shows the missing-section report and returns false; true when written.
bool WriteSectionValue(Support& sup, const Str255& header, const Str255& value);

}  // namespace common
