/*
 * Carries one command from its arguments to an exit status. RunCommand parses the options, answers
 * help and version at once, then places the prefix and configuration, checks that the prefix is
 * set up and calls the body; errors thrown on the way become a report and a status. Messages go
 * through the screen, whose line sink sends them to standard error, which they share with the
 * progress count, while results go to standard output. The text helpers at the end prepare DOS
 * names and raw bytes for output.
 */
#include "cli/command_run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>

#include "cli/config_screen.h"
#include "cli/json.h"
#include "cli/version.h"
#include "common/failure.h"
#include "common/messages.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace common {
namespace {

constexpr long long kProgressIntervalMs = 100;

// The steady clock keeps the progress interval right when the system time is changed.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void WriteError(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

// The separator after the colon is required: "C:\X" is a DOS path, while "C:X" is taken for a host
// path.
bool LooksLikeDosPath(const std::string& path) {
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

// Both callbacks hold this, so they may be called only while this object lives.
CommandRun::CommandRun(Program program)
    : sup(program, scr_),
      errorIsTerminal_(screen::ErrorOutputIsTerminal()) {
  sup.Unattended = true;
  scr_.SetLineSink([this](const std::string& line) { ToStandardError(line); });
  sup.ListingProgress = [this](std::uint64_t entries, bool done) { ShowProgress(entries, done); };
}

// An empty line is dropped too, as it has no character other than a dot.
void CommandRun::ToStandardError(const std::string& line) {
  // A line of dots alone is the screen's sign of work going on.
  if (muted_ || line.find_first_not_of('.') == std::string::npos) return;
  // A count drawn in place has left the cursor on its line; the line feed keeps the message from
  // running into it.
  std::string text = inPlace_ ? "\n" : "";
  inPlace_ = false;
  WriteError(text + cp437::ToUtf8(line) + "\n");
}

// On a terminal the count is redrawn over itself after a carriage return; elsewhere only the final
// count is written, so a log gets one line.
void CommandRun::ShowProgress(std::uint64_t entries, bool done) {
  if (muted_) return;
  const std::string count =
      "  " + std::to_string(entries) + (IsItalian(sup) ? " voci" : " entries");
  if (!errorIsTerminal_) {
    if (done) WriteError(count + "\n");
    return;
  }
  const long long now = NowMs();
  // The final count passes whatever the interval, since it also ends the line.
  if (!done && now - lastShownMs_ < kProgressIntervalMs) return;
  lastShownMs_ = now;
  WriteError("\r" + count + (done ? "\n" : ""));
  inPlace_ = !done;
}

// Tries to read the language without a word to the user: output is muted and a RunError swallowed.
// True only when the configuration was found and its section read without ErrorStop.
bool CommandRun::LearnLanguage() {
  muted_ = true;
  bool known = false;
  try {
    if (sup.config.ProgramDir.empty()) FindProgramDirectory(sup);
    dos::DirEntry entry;
    if (dos::EntryOf(ConfigPath(sup), entry).ok()) {
      ReadSection(sup, "[Lingua]");
      known = !sup.ErrorStop;
    }
  } catch (const dos::RunError&) {
  }
  // A failed try must not leave the stop flag set for the code that follows.
  sup.ErrorStop = false;
  muted_ = false;
  return known;
}

int RunCommand(Program program, const std::vector<std::string>& args, int (*help)(),
               const CommandBody& body) {
  CommandRun run(program);
  Support& sup = run.sup;
  Options options;
  OptionError error;
  if (!ParseOptions(program, args, options, error)) {
    if (run.LearnLanguage())
      Tell(sup, error.italian, error.english);
    else
      TellBoth(sup, error.italian, error.english);
    return kExitWrongUse;
  }
  if (options.command == Command::kHelp) return help();
  if (options.command == Command::kVersion)
    return PrintResult(VersionText(program, options.json)) ? kExitDone : kExitReported;
  // The places come first because the check after them looks for the configuration under the
  // chosen prefix. Setup skips that check, as it is the command that makes the configuration.
  if (!TakePlaces(sup, options)) return kExitWrongUse;
  try {
    if (options.command != Command::kSetup && !PrefixIsSetUp(sup)) return kExitUnreadable;
    return body(sup, options);
  } catch (const dos::RunError& e) {
    return FailureStatus(sup, e.Code(), &e);
  } catch (const std::bad_alloc&) {
    return FailureStatus(sup, kFailureNoMemory, nullptr);
  }
}

std::string VersionText(Program program, bool json) {
  const char* name = program == Program::kSnapshot ? "sveltix" : "Purgr17";
  if (!json) return std::string(name) + " " + kVersion + "\n";
  JsonWriter out;
  out.BeginObject().Text("program", name).Text("version", kVersion).EndObject();
  return out.Document();
}

// Looks for the configuration only when the program is installed outside the prefix and no
// --config was given; otherwise it passes without touching the file.
bool PrefixIsSetUp(Support& sup) {
  FindProgramDirectory(sup);
  if (!InstalledOutsidePrefix(sup.config) || !sup.config.ConfigFile.empty()) return true;
  dos::DirEntry entry;
  if (dos::EntryOf(ConfigPath(sup), entry).ok()) return true;
  const std::string prefix = Cut255(cp437::FromUtf8(dos::Prefix().string()).value_or("?"));
  const std::string config = ConfigPath(sup);
  TellBoth(sup,
           "Il prefisso " + prefix + " non ha la configurazione " + config +
               ": sveltix --setup la prepara.",
           "The prefix " + prefix + " has no configuration " + config +
               ": sveltix --setup makes one.");
  return false;
}

void Tell(Support& sup, const std::string& italian, const std::string& english) {
  sup.screen.WriteText(Cut255(IsItalian(sup) ? italian : english));
  sup.screen.EndLine();
}

void TellBoth(Support& sup, const std::string& italian, const std::string& english) {
  for (const std::string* text : {&italian, &english}) {
    sup.screen.WriteText(Cut255(*text));
    sup.screen.EndLine();
  }
}

// The prefix is set before --config is turned into a DOS path, because a host path gets its DOS
// name from the prefix's drives.
bool TakePlaces(Support& sup, const Options& options) {
  namespace fs = std::filesystem;
  if (!options.prefix.empty()) {
    std::error_code ec;
    const fs::path prefix = fs::absolute(options.prefix, ec);
    if (ec || !fs::is_directory(prefix / "dosdevices", ec)) {
      TellBoth(sup, "--prefix " + options.prefix + ": non \x8A un prefisso di Wine (manca dosdevices).",
               "--prefix " + options.prefix + ": not a Wine prefix (no dosdevices in it).");
      return false;
    }
    dos::SetPrefix(prefix);
  }
  if (!options.config.empty()) {
    std::optional<std::string> dosPath;
    if (LooksLikeDosPath(options.config)) {
      dosPath = cp437::FromUtf8(options.config);
    } else {
      std::error_code ec;
      const fs::path host = fs::absolute(options.config, ec);
      // Normalizing works on the text alone: "/a/b/../c" becomes "/a/c".
      if (!ec) dosPath = dos::DosPathOf(host.lexically_normal());
    }
    if (!dosPath || dosPath->size() > kStr255) {
      TellBoth(sup, "--config " + options.config + ": il percorso non ha un nome DOS.",
               "--config " + options.config + ": the path has no DOS name.");
      return false;
    }
    sup.config.ConfigFile = *dosPath;
  }
  return true;
}

// A break returns its own status with no report. Other codes are reported, with an address when
// the error carried one.
int FailureStatus(Support& sup, int code, const dos::RunError* where) {
  if (code == kExitBreak) return kExitStopped;
  try {
    ErrorReport(sup, code, where != nullptr ? AddressOf(*where) : FailureAddress{});
  } catch (const dos::RunError&) {
    // The error texts themselves cannot be read: the code alone.
    Tell(sup, "Errore " + std::to_string(code) + ".", "Error " + std::to_string(code) + ".");
  }
  return kExitUnreadable;
}

bool PrintResult(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

std::string Utf8(const std::string& dosText) { return cp437::ToUtf8(dosText); }

// Resolves a path whose last folders may not exist yet by recursing on the parent. With only
// "A:\X" present, "A:\X\Y" fails, the backslash at 4 splits off "Y", and the result is the host
// path of "A:\X" plus "/Y". An empty result means no host path.
std::string HostPathBytes(const std::string& dosPath) {
  std::filesystem::path host;
  const dos::DosError e = dos::HostPath(dosPath, host);
  if (e.ok()) return host.string();
  if (e != dos::kPathNotFound) return {};
  // Folders still to be made (a tree's folder on A:): the way to the last
  // one that is there, then the rest as it will be made.
  const std::size_t slash = dosPath.find_last_of('\\');
  // A backslash at index 2 is the drive's root, so the recursion ends here.
  if (slash == std::string::npos || slash < 3) return {};
  const std::string name = dosPath.substr(slash + 1);
  if (name.empty() || name.find('|') != std::string::npos) return {};
  const std::string parent = HostPathBytes(dosPath.substr(0, slash));
  if (parent.empty()) return {};
  return parent + "/" + cp437::ToUtf8(name);
}

// Plain ASCII bytes are stepped over singly; other sequences go to the decoder, whose zero length
// means malformed. Empty input counts as valid.
bool IsUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = cp437::DecodeUtf8(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string HexText(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and index outside the digits;
    // unsigned, it gives 14 and 9, "e9".
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace common
