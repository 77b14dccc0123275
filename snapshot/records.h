// The save directory and the installation records: the numbering of
// installations, the three-digit extensions, the index NOMEINST.DAT and the
// pending name in TEMP.DAT.
//
// An installation with base number b owns the numbers b (before files),
// b + 1 (after files) and b + 2 (result files); the index holds one line per
// recorded installation: b, a blank, the name.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "snapshot/state.h"

namespace snapshot {

// The highest base number: its result files need b + 2 <= 999.
inline constexpr std::int16_t kMaxBaseNumber = 997;

using common::ExtensionText;

// True when a search for the path as a directory entry finds it. A text
// that ends in a backslash, and a drive's root, are never found.
bool DirectoryEntryExists(const Str255& path);

// Sets InstallationNumber and NumberText for the current run from the last
// line of the index that is not blank: its number + 3 in a before run, + 4 in an after run.
// Without an index (or with one that holds no line): 2 in an after run, 1 in
// a before run, where the first-use prompt is shown when InNameDialog is
// set (its third key letter sets ErrorStop, its second asks for another
// save directory). Calls CheckSaveDir first when the save directory is not
// found. Refuses with a report and ErrorStop, writing nothing, when the last
// line's number is not a decimal number or when the base number would pass
// kMaxBaseNumber.
void ComputeInstallationNumber(State& st);

// Makes sure the save directory exists: asks for one when it is empty,
// creates it when missing, and asks for another as long as it cannot be
// created. A directory found or created at the first try is recorded in
// [SaveDir]; one typed after a failed creation and found at once is used
// for this invocation only.
void CheckSaveDir(State& st);

// Adds the line NumberText + " " + InstallationName (cut to 255) to the
// index, creating it when missing; blank lines at the old end are dropped. The index is replaced whole (never
// half-written); a failure ends the program with its code.
void AppendInstallationName(State& st);

// TEMP.DAT in the save directory: the pending installation name.
bool TempNameExists(const State& st);
void WriteTempName(const State& st, const Str255& name);  // replaces any earlier one
Str255 ReadTempName(const State& st);                     // its first line
void DeleteTempName(const State& st);

}  // namespace snapshot
