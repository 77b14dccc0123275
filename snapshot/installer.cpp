/*
 * Turns the path of a setup program into a command line, runs it in the Wine prefix and condenses
 * the outcome into a record. The ending of the first word decides everything: it selects the Wine
 * helper, if one is needed, and whether a path is translated. A typed line passes through
 * TypedSetupProgram first, and its one-element list is what RunInstaller takes; SetupRunOf then
 * works on the run that comes back.
 */
#include "snapshot/installer.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/cp437.h"
#include "platform/dos.h"

namespace snapshot {
namespace {

// A dot before the last slash belongs to a directory: "/opt/app.d/setup" has no ending, while
// "C:\A.B\SETUP.EXE" gives ".exe".
std::string LowerEnding(const std::string& program) {
  const std::size_t dot = program.find_last_of('.');
  const std::size_t slash = program.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ending = program.substr(dot);
  for (char& c : ending)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ending;
}

bool IsDosPath(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A path as Wine's own programs open it.
std::string WindowsPath(const std::string& path) {
  // Other paths are made absolute first, then put on drive Z: "/tmp/a.msi" becomes "Z:\tmp\a.msi".
  if (IsDosPath(path)) return path;
  std::string dos = "Z:" + std::filesystem::absolute(path).lexically_normal().string();
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
}

}  // namespace

SetupKind SetupKindOf(const std::string& program) {
  const std::string ending = LowerEnding(program);
  if (ending == ".exe") return SetupKind::kWindowsProgram;
  if (ending == ".msi") return SetupKind::kPackage;
  if (ending == ".bat" || ending == ".cmd") return SetupKind::kBatch;
  return SetupKind::kHostCommand;
}

std::vector<std::string> SetupCommand(const std::vector<std::string>& program,
                                      const dos::WinePrograms& wine, bool is32Bit) {
  if (program.empty()) return {};
  const std::string& setup = program.front();
  std::vector<std::string> command;
  switch (SetupKindOf(setup)) {
    case SetupKind::kWindowsProgram:
      // Without a 32-bit loader the ordinary one is used for 32-bit programs too.
      command = {is32Bit && !wine.loader32.empty() ? wine.loader32 : wine.loader, setup};
      break;
    case SetupKind::kPackage:
      command = {wine.loader, "msiexec", "/i", WindowsPath(setup)};
      break;
    case SetupKind::kBatch:
      command = {wine.loader, "cmd", "/c", WindowsPath(setup)};
      break;
    case SetupKind::kHostCommand:
      command = {setup};
      break;
  }
  command.insert(command.end(), program.begin() + 1, program.end());
  return command;
}

// The program list must not be empty, because its first element is read unchecked.
InstallerRun RunInstaller(common::Support& sup, const std::vector<std::string>& program,
                          int timeoutSeconds, bool quiet) {
  (void)sup;
  dos::WinePrograms wine;
  const bool haveWine = dos::FindWine(wine);
  const std::string& setup = program.front();
  const SetupKind kind = SetupKindOf(setup);
  // A host command goes on even when Wine is not found.
  if (kind != SetupKind::kHostCommand && !haveWine) {
    InstallerRun result;
    result.command = program;
    result.run.end = dos::HostRunEnd::kNotStarted;
    result.run.status = ENOENT;
    return result;
  }
  bool is32Bit = false;
  if (kind == SetupKind::kWindowsProgram) {
    std::filesystem::path host = setup;
    // If HostPath reports an error for a drive-letter path, is32Bit stays false and the ordinary
    // loader is chosen.
    if (!IsDosPath(setup) || !dos::HostPath(setup, host)) is32Bit = dos::Is32BitProgram(host);
  }
  return dos::RunInPrefix(SetupCommand(program, wine, is32Bit), timeoutSeconds, quiet);
}

// The whole line is one path, never split into arguments, so blanks inside it survive with or
// without quotes. An empty result means nothing was typed.
std::vector<std::string> TypedSetupProgram(const std::string& typed) {
  std::string path = typed;
  while (!path.empty() && path.back() == ' ') path.pop_back();
  path.erase(0, path.find_first_not_of(' ') == std::string::npos ? path.size()
                                                                   : path.find_first_not_of(' '));
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  if (path.empty()) return {};
  if (IsDosPath(path)) {
    std::filesystem::path host;
    if (SetupKindOf(path) == SetupKind::kHostCommand && !dos::HostPath(path, host))
      return {host.string()};
    return {cp437::ToUtf8(path)};
  }
  std::string utf8 = cp437::ToUtf8(path);
  const char* home = std::getenv("HOME");
  // Cutting only the tilde keeps the slash: with HOME "/home/u", "~/a.sh" becomes "/home/u/a.sh".
  if (utf8.rfind("~/", 0) == 0 && home != nullptr) utf8 = home + utf8.substr(1);
  return {utf8};
}

common::SetupRun SetupRunOf(const InstallerRun& run) {
  common::SetupRun record;
  record.command = run.command;
  record.outcome = OutcomeWord(run);
  // For a run that did not end by itself the status may be an error number, such as the ENOENT set
  // in RunInstaller, so it is not recorded as an exit status.
  if (run.run.end == dos::HostRunEnd::kEnded) record.status = run.run.status;
  record.timeMs = run.run.elapsedMs;
  record.wineMs = run.wineMs;
  record.wineStopped = run.wineStopped;
  return record;
}

}  // namespace snapshot
