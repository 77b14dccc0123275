// The fuzz targets' DOS machine: one Wine-style prefix under the system temp
// directory, made at the first call and removed when the process ends, with
// drive C: mapped and the folders C:\PROG (program directory), C:\SAVE (save
// directory) and C:\APP (a watched directory). A Session is one program's
// state over a memory screen whose key queue the target fills; when the keys
// run out the program ends as on Ctrl-Break (RunError 255).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/support.h"
#include "platform/screen.h"

namespace fuzz {

namespace fs = std::filesystem;

// The machine's drive C: root and the diskette A:'s root (host paths); made
// on first use. Outside() is a host folder beside the drives that no drive
// maps: nothing the programs do may change it.
const fs::path& DriveC();
const fs::path& Floppy();
const fs::path& Outside();

// Host helpers on paths relative to C:'s root ("SAVE/NOMEINST.DAT").
void Put(const std::string& relative, const std::string& bytes);
std::optional<std::string> Get(const std::string& relative);
void Remove(const std::string& relative);
// Removes everything inside a folder of C: (the folder stays).
void Empty(const std::string& relative);
// Every file below C: with its bytes, for before/after comparisons.
std::vector<std::pair<std::string, std::string>> Snapshot();

// Text lines ended by CR LF.
std::string Lines(const std::vector<std::string>& lines);

// One program's state: memory screen, support with english messages "M<n>"
// and fixed key letters (FirstUseKeys "ACQ", YesNoKeys "SN", RemovalKeys
// "NR", FinalKeys "AQF"), ProgramDir C:\PROG, SaveDir C:\SAVE, Language
// english, one watched directory C:\APP (stem APP) and one INI name WIN.
struct Session {
  explicit Session(common::Program program, int rows = 25);
  screen::MemoryBackend backend;
  screen::Screen scr;
  common::Support sup;
};

// Aborts (a finding) with the message when the condition fails.
void Require(bool condition, const char* what);

}  // namespace fuzz
