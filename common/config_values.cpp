/*
 * Derives the program's folders from its own DOS path and looks up single values in the settings
 * file. FindProgramDirectory fills the Config that ConfigPath and the folder getters read, so it
 * has to run before them. A DOS error in SectionValue goes through Check to RAISE, while a refusal
 * of the file's contents travels as a ConfigFault that NoticeLines turns into text.
 */
#include "common/config_values.h"

#include <filesystem>
#include <optional>

#include "common/text.h"
#include "platform/dos.h"
#include "platform/run_error.h"

namespace common {
namespace {

void Check(dos::DosError e) {
  if (e) RAISE(e.code);
}

}  // namespace

ConfigFault MissingSection(const std::string& header) {
  ConfigFault fault;
  fault.section = header;
  fault.italian = "Sezione " + header + " non presente.";
  return fault;
}

std::vector<std::string> NoticeLines(const ConfigFault& f) {
  std::vector<std::string> lines;
  // A bad line carries a section as well, so the line number has to be tested first.
  if (f.line > 0) {
    const std::string number = std::to_string(f.line);
    lines = {"Errore nel file UNINSTAL.INI, sezione " + f.section + ", riga " + number + ":",
             "(Error in UNINSTAL.INI, section " + f.section + ", line " + number + ":)", f.text,
             f.italian, "(" + f.english + ")"};
  } else if (!f.section.empty()) {
    lines = {"Errore nel file UNINSTAL.INI:", f.italian};
  } else {
    lines = {f.italian, "(" + f.english + ")"};
  }
  for (std::string& line : lines) line = Cut255(line);
  return lines;
}

void FindProgramDirectory(Config& cfg) {
  const std::string own = dos::OwnPath();
  const std::size_t slash = own.rfind('\\');
  if (slash == std::string::npos) {
    cfg.ProgramDir.clear();
    cfg.ProgramFileName = Cut255(own);
    return;
  }
  cfg.ProgramDir = Cut255(own.substr(0, slash));
  cfg.ProgramFileName = Cut255(own.substr(slash + 1));
  cfg.OwnDir.clear();
  cfg.DataDir.clear();
  std::filesystem::path host;
  // From here each early return leaves ProgramDir as the program's own folder; OwnDir, DataDir and
  // ProgramDir change together once the tests have passed.
  if (!dos::HostPath(cfg.ProgramDir, host).ok()) return;
  std::error_code ec;
  const std::filesystem::path shared = (host / kSharedDataFolder).lexically_normal();
  if (!std::filesystem::is_directory(shared, ec)) return;
  const std::optional<std::string> data = dos::DosPathOf(shared);
  if (!data || data->size() > kStr255) return;
  cfg.OwnDir = cfg.ProgramDir;
  cfg.DataDir = *data;
  cfg.ProgramDir = kPrefixProgramDir;
}

bool InstalledOutsidePrefix(const Config& cfg) { return !cfg.OwnDir.empty(); }

Str255 OwnDirOf(const Config& cfg) { return cfg.OwnDir.empty() ? cfg.ProgramDir : cfg.OwnDir; }

Str255 DataDirOf(const Config& cfg) { return cfg.DataDir.empty() ? cfg.ProgramDir : cfg.DataDir; }

Str255 ConfigPath(const Config& cfg) {
  if (!cfg.ConfigFile.empty()) return cfg.ConfigFile;
  return cfg.ProgramDir + "\\" + kConfigFileName;
}

std::optional<Str255> SectionValue(const Config& cfg, const Str255& header, int* valueLine) {
  dos::TextReader reader;
  Check(reader.Open(ConfigPath(cfg)));
  std::string line;
  bool found = false;
  int lineNumber = 0;
  while (!found && !reader.AtEnd()) {
    Check(reader.ReadLine(line));
    ++lineNumber;
    found = SameText(line, header);
  }
  std::optional<Str255> value;
  if (found) {
    // Drops the header's text, so that it cannot pass for the value where no line follows.
    line.clear();
    Check(reader.ReadLine(line));
    value = Cut255(line);
  }
  Check(reader.Close());
  if (valueLine != nullptr) *valueLine = lineNumber + 1;
  return value;
}

}  // namespace common
