/*
 * Passes configuration calls on to the readers and writers that work on sup.config alone, and
 * turns a ConfigFault they return into a notice on the screen. Readers also set ErrorStop, which
 * stays set until ReadSection or ReadWindowsDir clears it, so several steps can run before one
 * test.
 */
#include "cli/config_screen.h"

#include <string>

#include "common/config_notice.h"
#include "common/text.h"
#include "platform/screen.h"

namespace common {
namespace {

void WriteLine(Support& sup, const std::string& text) {
  sup.screen.WriteText(text);
  sup.screen.EndLine();
}

// The refusal shown and ErrorStop set; false when there was one.
bool Shown(Support& sup, const std::optional<ConfigFault>& fault) {
  if (!fault) return true;
  ShowConfigFault(sup, *fault);
  sup.ErrorStop = true;
  return false;
}

// The eraser asks until the save directory names an existing entry.
bool CheckEraserSaveDir(Support& sup) {
  Config& cfg = sup.config;
  while (!SaveDirExists(cfg)) {
    sup.screen.SetTextColour(screen::kRed);
    WriteLine(sup, cfg.SaveDir + ":  " + sup.messages[Msg::kDirNotThere]);
    // Nobody can type on an unattended run, so the asking has to end here.
    if (sup.Unattended) {
      sup.ErrorStop = true;
      return false;
    }
    sup.screen.SetTextColour(screen::kLightGrey);
    WriteLine(sup, sup.messages[Msg::kAskSaveDir]);
    cfg.SaveDir = Cut255(sup.screen.ReadLine());
    sup.screen.EndLine();
  }
  return true;
}

}  // namespace

// The argument's type picks the overload for Config, so this is no recursion; the wrappers below
// rely on the same.
void FindProgramDirectory(Support& sup) { FindProgramDirectory(sup.config); }

Str255 ConfigPath(const Support& sup) { return ConfigPath(sup.config); }

bool RequireConfigFile(Support& sup) {
  return Shown(sup, RequireConfigFile(sup.config, sup.program));
}

bool ReadSection(Support& sup, const Str255& header) {
  sup.ErrorStop = false;
  if (!Shown(sup, ReadSection(sup.config, header))) return false;
  if (sup.program == Program::kEraser && SameText(header, "[SaveDir]"))
    return CheckEraserSaveDir(sup);
  return true;
}

bool ReadTrees(Support& sup) { return Shown(sup, ReadTrees(sup.config)); }

bool ReadPutBackChoices(Support& sup) {
  bool ok = true;
  // Shown stands left of && so that every fault is displayed; with ok first, one refusal would
  // silence the rest.
  for (const ConfigFault& fault : ReadPutBackChoices(sup.config)) ok = Shown(sup, fault) && ok;
  return ok;
}

bool ReadRegistrySections(Support& sup) { return Shown(sup, ReadRegistrySections(sup.config)); }

bool ReadSetupChoice(Support& sup) { return Shown(sup, ReadSetupChoice(sup.config)); }

bool ReadUninstallerWait(Support& sup) { return Shown(sup, ReadUninstallerWait(sup.config)); }

void ReadWindowsDirQuietly(Support& sup) { ReadWindowsDirQuietly(sup.config); }

void ReadWindowsDir(Support& sup) {
  Config& cfg = sup.config;
  // Marks "no value": it survives when the section is missing, and the file may hold the same
  // word.
  cfg.WindowsDir = "nessuna";
  ReadSection(sup, "[WinDir]");
  sup.ErrorStop = false;
  if (cfg.WindowsDir == "nessuna") {
    cfg.WindowsDir = "C:\\WINDOWS";
    WriteLine(sup, "Default directory: " + cfg.WindowsDir);
  }
  // The search starts at index 1, so a leading blank does not empty the value; "C:\WIN95 old"
  // becomes "C:\WIN95".
  const std::size_t blank = cfg.WindowsDir.find(' ', 1);
  if (blank != std::string::npos) cfg.WindowsDir.resize(blank);
}

bool WriteSectionValue(Support& sup, const Str255& header, const Str255& value) {
  // Shown is not used here because it would set ErrorStop.
  const std::optional<ConfigFault> fault = WriteSectionValue(sup.config, header, value);
  if (fault) ShowConfigFault(sup, *fault);
  return !fault;
}

}  // namespace common
