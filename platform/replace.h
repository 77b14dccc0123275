// Replacing a file whole: written to a scratch file in the same directory,
// flushed, renamed over the old one, and the directory flushed. A crash at any
// moment leaves the old file or the new one, never part of one.
#pragma once

#include <string>
#include <vector>

#include "platform/dos.h"

namespace dos {

// Replaces (or creates) the text file at a DOS path with the given lines,
// each ended with CR LF.
DosError ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines);

// Replaces (or creates) the file at a DOS path with the given bytes.
DosError ReplaceFileBytes(const std::string& path, const std::string& bytes);

// Renames `from` over `to` atomically (the old `to` is replaced in one step)
// and flushes the directory. Both paths in the same directory.
DosError ReplaceFile(const std::string& from, const std::string& to);

// True for the name of ReplaceTextFile's scratch file exactly: "~RPL", four
// digits, ".TMP", in upper case. A kill between its creation and its rename
// leaves one behind; nothing else is ever named so by the programs.
bool IsReplaceScratchName(const std::string& name);

}  // namespace dos
