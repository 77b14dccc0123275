// Files read and written whole: the registry files and UNINSTAL.INI, which
// are changed in memory and replaced in one step.
#pragma once

#include <string>

#include "platform/dos.h"

namespace common {

// The bytes of the file at a DOS path. A failing open or read ends the
// program with the DOS code (RunError).
std::string ReadWholeFile(const std::string& path);

// The same, giving the DOS code of a failing open or read instead.
dos::DosError ReadWholeFile(const std::string& path, std::string& bytes);

// The bytes of one of the program's own files seen in place (dos::MapFile),
// for a file of tens of MB read once; failures as ReadWholeFile's.
void MapWholeFile(const std::string& path, dos::MappedFile& out);

// Writes bytes to scratch (a path in target's directory) with the verify
// flag on, then renames it over target: a crash leaves the old file or the
// new one. A failure deletes the scratch file and ends the program with the
// DOS code.
void WriteReplacement(const std::string& scratch, const std::string& target,
                      const std::string& bytes);

}  // namespace common
