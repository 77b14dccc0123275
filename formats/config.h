// UNINSTAL.INI read and written as a file, without a screen: each reader
// fills the configuration values and returns its refusal as a value
// (ConfigFault, common/config_values.h), which the caller shows.
//
// Every read and write opens the file, works through it from the first line
// and closes it again. Every failing open, read, write or close of the file
// ends the program: RunError with the DOS code (RAISE).
#pragma once

#include <optional>
#include <vector>

#include "common/config_values.h"

namespace common {

// nullopt when an entry of ConfigPath (any attributes) exists; otherwise the
// notice in both languages (naming ConfigFile when set; the eraser's English
// line keeps its own wording).
std::optional<ConfigFault> RequireConfigFile(const Config& cfg, Program program);

// Finds the first line that equals header under SameText and reads the
// section's value lines into the configuration values: "[SaveDir]" SaveDir,
// "[Lingua]" Language, "[RichiestaNome]" AfterRun (true only for "chiesto"
// exactly), "[WinDir]" WindowsDir, "[NomiFile]" IniCount/IniNames and
// DirCount/WatchedDirs. A value line missing at the end of the file reads as
// empty. A missing section is refused (MissingSection).
// [NomiFile] counts: the label is skipped by character count (11 and 16
// characters, line ends included), blanks in front of the number are
// allowed, anything else makes the count 0. The section is refused naming
// the file's line (both counts then 0) when a count is outside 0..10, when
// the file ends before the lines a count announces, and when an INI name or
// a stem is empty (or blank) or holds \ / : . * or ?.
std::optional<ConfigFault> ReadSection(Config& cfg, const Str255& header);

// True when the save directory names an existing directory entry.
bool SaveDirExists(const Config& cfg);

// The optional section [Alberi]: one line per watched tree, "STEM=DOS path"
// (blanks around the "=" and around the path are dropped), read into
// WatchedTrees; the section's lines run up to an empty line, a line that
// starts with "[" or the end of the file, and a line that starts with ";" is
// a comment. Read after [NomiFile]: a stem (1 to 8 letters or digits) must
// differ, without letter case, from every other tree's stem, every watched
// directory's stem and every INI name. At most kMaxTrees trees; each path
// must name an existing directory, and no two trees may overlap (the same
// directory, or one below the other, links resolved: a place in two trees
// would be recorded twice). A root that is a symbolic link is reached
// through it, wherever it leads (dos::TreeRootLink): its target is kept in
// linkTarget, looked up anew at each reading, and the overlap is that of
// the targets. Then the optional section [AlberiBassi], of the same lines:
// trees watched shallow (WatchedDir::shallow, a home folder as a rule), read
// into WatchedTrees after those of [Alberi] with the same checks, but for
// one: a shallow tree may hold other trees (they are never part of it,
// TreeExclusions), though it may be neither one of them nor inside one. A
// bad line is refused naming the line (its number in the file and its
// text) and leaves WatchedTrees empty. A missing section is no tree at all.
std::optional<ConfigFault> ReadTrees(Config& cfg);

// The optional sections [Ripristino] ("si" or "no", default "no":
// KeepManifest) and [RigheIni] ("togli" or "lascia", default "lascia":
// TakeIniLinesOut), one value line each, compared under SameText with blanks
// around it dropped. A missing section keeps the default; any other value
// (an empty or missing value line too) is refused naming the line. Both
// sections are read; their refusals come in that order, and with any refusal
// both values keep their defaults.
std::vector<ConfigFault> ReadPutBackChoices(Config& cfg);

// The optional section [Installatore] ("si" or "no", default "no":
// TypedSetup), read as [Ripristino] is; a refusal leaves the default.
std::optional<ConfigFault> ReadSetupChoice(Config& cfg);

// The optional section [AttesaDisinstallatore]: how long the list's
// own-uninstaller key waits for the uninstaller (UninstallerWaitSeconds),
// one value line: a number of minutes, or of seconds with "s" after it
// ("90s"), 1 to 99999, blanks around it dropped. A missing section keeps
// the default (half an hour); any other value is refused naming the line and
// leaves the default.
std::optional<ConfigFault> ReadUninstallerWait(Config& cfg);

// [WinDir] for the eraser: the value cut at its first blank after the first
// character, "C:\WINDOWS" for "nessuna" or a missing section.
void ReadWindowsDirQuietly(Config& cfg);

// The optional section [Registro]: one line per registry file of the Wine
// prefix, "STEM=file name" (a bare name in the prefix's root, such as
// "SYSREG=system.reg"), read into RegistryFiles after [Alberi] with the same
// rules for the lines and the stems (unique among trees, directories, INI
// names and registry files); at most 10 files. A bad line is refused as in
// [Alberi] and leaves RegistryFiles empty. With registry files, the optional
// section [IgnoraChiavi] is read into IgnoredKeys: one key prefix a line
// (blanks around it dropped), with the same end and comment rules. Missing
// sections are none.
std::optional<ConfigFault> ReadRegistrySections(Config& cfg);

// Replaces the value line of the section that ReadSection reads (the first
// line equal to header under SameText; a header on the last line gets a value
// line inserted after it). Every other byte of the file stays as it was, and
// the value line keeps its own line end. The scratch file UNINSTAL.$$$
// stands in the file's own directory. The value is cut to 255 characters
// and before any CR, LF or ^Z. The file is replaced atomically (scratch file
// in the same directory, flushed, renamed over it); a read-only file fails
// with 5 as a rewrite would. A missing section leaves the file unchanged and
// is refused; nullopt when written.
std::optional<ConfigFault> WriteSectionValue(const Config& cfg, const Str255& header,
                                             const Str255& value);

}  // namespace common
