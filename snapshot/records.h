// The save directory and the installation records as the snapshot program
// keeps them: the numbering of a run, the index NOMEINST.DAT and the pending
// name in TEMP.DAT. The numbering, the names and the formats of these files
// are those of formats/save_dir.h.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/save_dir.h"
#include "snapshot/state.h"

namespace snapshot {

using common::ExtensionText;

// True when a search for the path as a directory entry finds it. A text
// that ends in a backslash, and a drive's root, are never found.
bool DirectoryEntryExists(const Str255& path);

// Sets InstallationNumber and NumberText for the current run. An after run
// with a PendingBaseNumber gets that number + 1, whatever the index holds.
// Otherwise from the last line of the index that is not blank: its number
// + 3 in a before run, + 4 in an after run.
// Without an index (or with one that holds no line): 2 in an after run, 1 in
// a before run, where the first-use prompt is shown when InNameDialog is
// set (its third key letter sets ErrorStop, its second asks for another
// save directory). Calls CheckSaveDir first when the save directory is not
// found. Refuses with a report and ErrorStop, writing nothing, when the last
// line's number is not a decimal number or when the base number would pass
// common::kHighestBaseNumber.
void ComputeInstallationNumber(State& st);

// Makes sure the save directory exists: asks for one when it is empty,
// creates it when missing, and asks for another as long as it cannot be
// created. A directory found or created at the first try is recorded in
// [SaveDir]; one typed after a failed creation and found at once is used
// for this invocation only. Unattended nothing is asked: an empty [SaveDir]
// or a directory that cannot be created is told and sets ErrorStop.
void CheckSaveDir(State& st);

// Adds the line NumberText + " " + InstallationName (cut to 255) to the
// index, creating it when missing; blank lines at the old end are dropped.
// An index that holds that very line already (written by an after run that
// was stopped before its end) is left as it is. The index is replaced whole
// (never half-written); a failure ends the program with its code.
void AppendInstallationName(State& st);

// True when a recorded installation owns one of the numbers base to base + 2:
// an index line whose number lies within 2 of base. The line of the pending
// installation itself (base and ownName), which an after run stopped after
// its index write left, does not count.
bool NumbersRecordedElsewhere(const State& st, int base, const std::optional<Str255>& ownName);

// TEMP.DAT in the save directory: the pending installation name and, when
// given, its base number on the second line.
bool TempNameExists(const State& st);
void WriteTempName(const State& st, const Str255& name,
                   std::optional<std::int16_t> base = std::nullopt);  // replaces any earlier one
Str255 ReadTempName(const State& st);  // its first line
// The base number on its second line; nothing when there is none, or when it
// is not a base number (1, 4, 7, ... common::kHighestBaseNumber).
std::optional<std::int16_t> ReadTempBaseNumber(const State& st);
// The second line when it holds text that is not a base number: a damaged
// TEMP.DAT, whose numbers would be another installation's. Nothing when it
// holds a base number or the name alone (a blank second line counts as
// none).
std::optional<std::string> DamagedTempBaseNumber(const State& st);
// A TEMP.DAT that is gone already is no failure.
void DeleteTempName(const State& st);

}  // namespace snapshot
