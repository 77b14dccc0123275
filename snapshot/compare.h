// The comparison of an after file with its before file in the save
// directory. For a name and the after number N = InstallationNumber, the
// before file is name.ext(N - 1), the after file name.ext(N) and the result
// name.ext(N + 1).
//
// A line of the after file is new when it occurs nowhere in the before file
// (same length, same characters: case and blanks count; place and count of
// occurrences play no part). An empty file counts as one empty line; lines
// are compared after their cut to 255 characters. The before file is read
// once into a hash set, so the cost grows with the sum of the line counts.
#pragma once

#include "platform/dos.h"
#include "snapshot/state.h"

namespace snapshot {

enum class CompareMode {
  kDirectory,  // result: the new lines only (names added to a watched directory)
  kIni,        // result: every after line, each new one preceded by "!"
};

struct ComparisonFiles {
  Str255 beforePath, afterPath, resultPath;
  dos::TextReader before, after;
  dos::TextWriter result;
};

// Compares name's before and after files and writes the result, replacing
// any earlier one. A new line sets SomethingNew. What the outcome no longer
// needs is set aside for RemoveSpentFiles: nothing new -> all three files;
// new lines in directory mode -> the before and after listings (the result is
// kept); in INI mode -> the after copy (the before copy and the result are
// kept). Until then the before file stays, so the comparison can be done
// again by an after run that was stopped. A missing before or after file gives the notice
// "(file <name>.<ext> non presente)", sets ErrorStop and skips the comparison.
// Writes one dot for every 31 lines of the after file.
void CompareSnapshot(State& st, const Str255& name, CompareMode mode);

// Opens the before and after files and creates the result. Fails without a
// word when ErrorStop is already set; a file that cannot be opened gives the
// notice and ErrorStop. A failure to create the result ends the program.
bool OpenComparisonFiles(State& st, const Str255& name, ComparisonFiles& files);

// Sets aside, in SpentFiles, what the outcome no longer needs.
void RemoveComparisonFiles(State& st, const ComparisonFiles& files, bool newLineFound,
                           CompareMode mode);

// Deletes the files set aside and forgets them. A deletion that fails is
// reported with its code where the file asks for it, and the others are
// still done.
void RemoveSpentFiles(State& st);

}  // namespace snapshot
