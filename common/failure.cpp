#include "common/failure.h"

#include <iterator>
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/dos.h"

namespace common {
namespace {


// The segment of a failure address is the place of its file in this table,
// counted from 1. New files go at the end, so that an address read off an
// older report still points at the same file; a file that moves to another
// folder takes its new path at its old place. "common/config.cpp" keeps its
// place for the addresses given before UNINSTAL.INI's reader left it (it is
// formats/config.cpp, further down, since).
constexpr std::string_view kSourceFiles[] = {
    "platform/dos_posix.cpp",
    "platform/screen.cpp",
    "platform/screen_terminal.cpp",
    "platform/screen_memory.cpp",
    "platform/process.cpp",
    "platform/replace.cpp",
    "platform/cp437.cpp",
    "common/window.cpp",
    "common/messages.cpp",
    "common/config.cpp",
    "common/copy.cpp",
    "common/failure.cpp",
    "common/text.cpp",
    "common/line_list.cpp",
    "common/self_check.cpp",
    "snapshot/main.cpp",
    "snapshot/driver.cpp",
    "snapshot/records.cpp",
    "snapshot/listing.cpp",
    "snapshot/compare.cpp",
    "snapshot/ini_pass.cpp",
    "eraser/main.cpp",
    "eraser/driver.cpp",
    "eraser/menu.cpp",
    "eraser/browser.cpp",
    "eraser/removal.cpp",
    "eraser/records.cpp",
    "platform/dos.cpp",
    "platform/screen_model.cpp",
    "snapshot/help.cpp",
    "eraser/help.cpp",
    "snapshot/tree.cpp",
    "eraser/trees.cpp",
    "common/whole_file.cpp",
    "snapshot/command.cpp",
    "eraser/command.cpp",
    "eraser/journal.cpp",
    "eraser/moves.cpp",
    "eraser/report.cpp",
    "eraser/plan.cpp",
    "formats/config.cpp",
    "common/config_values.cpp",
};

bool EndsWithPath(std::string_view file, std::string_view tail) {
  if (file.size() < tail.size()) return false;
  if (file.substr(file.size() - tail.size()) != tail) return false;
  // The tail must start at a folder boundary: "xcommon/copy.cpp" is no match.
  return file.size() == tail.size() || file[file.size() - tail.size() - 1] == '/' ||
         file[file.size() - tail.size() - 1] == '\\';
}

void Check(dos::DosError e) {
  if (e) RAISE(e.code);
}

// Reads the text of code from the error-text file; false when there is no
// such file.
bool ErrorText(const Support& sup, int code, std::string& text) {
  text.clear();
  const std::string path = DataDirOf(sup.config) + "\\" + sup.config.Language + ".err";
  dos::SearchRec rec;
  if (dos::FindFirst(path, dos::kAttrAnyFile, rec)) return false;
  dos::TextReader reader;
  Check(reader.Open(path));
  for (int skipped = 1; skipped < code && !reader.AtEnd(); ++skipped) Check(reader.ReadLine(text));
  Check(reader.ReadLine(text));
  Check(reader.Close());
  text = Cut255(text);
  return true;
}

void WriteLine(Support& sup, const std::string& text) {
  sup.screen.WriteText(text);
  sup.screen.EndLine();
}

std::string AddressText(FailureAddress a) {
  return HexWord(a.segment) + ":" + HexWord(a.offset);
}

}  // namespace

FailureAddress AddressOf(const dos::RunError& e) {
  FailureAddress a;
  a.offset = static_cast<std::uint16_t>(e.Line() < 0 ? 0 : e.Line() > 0xFFFF ? 0xFFFF : e.Line());
  a.segment = 0xFFFF;
  const std::string_view file =
      e.File() != nullptr ? std::string_view(e.File()) : std::string_view();
  for (std::size_t i = 0; i < std::size(kSourceFiles); ++i) {
    if (EndsWithPath(file, kSourceFiles[i])) {
      a.segment = static_cast<std::uint16_t>(i + 1);
      break;
    }
  }
  return a;
}

void ErrorReport(Support& sup, int code, FailureAddress address) {
  sup.LastFailure = code;
  screen::Screen& scr = sup.screen;
  std::string text;
  const bool found = ErrorText(sup, code, text);
  if (sup.program == Program::kEraser) {
    if (!found) {
      WriteLine(sup, sup.messages[Msg::kErrorTextsMissing]);
      return;
    }
    scr.SetTextColour(screen::kYellow);
    WriteLine(sup, sup.messages[Msg::kError] + " " + text);
    scr.SetTextColour(screen::kLightGrey);
    return;
  }
  const std::string codeLine =
      "Code: " + std::to_string(code) + "; Address: " + AddressText(address);
  if (!found) {
    WriteLine(sup, "Undefined error; couldn't find " + sup.config.Language + ".err file.");
    WriteLine(sup, codeLine);
    return;
  }
  scr.SetTextColour(screen::kYellow);
  WriteLine(sup, sup.messages[Msg::kError] + " " + text);
  WriteLine(sup, codeLine);
  scr.SetTextColour(screen::kLightGrey);
}

void ExitHandler(Support& sup, int exitCode, FailureAddress address) {
  screen::Screen& scr = sup.screen;
  try {
    scr.CursorNormal();
    if (exitCode == kExitNormal || exitCode == kExitBreak) {
      WriteLine(sup, sup.messages[Msg::kEndPressKey]);
      scr.ReadKey();
      scr.ClearWindow();
      scr.Present();
      return;
    }
    scr.SetWindow(1, 1, screen::kColumns, scr.RowsMinusOne());
    scr.SetTextColour(screen::kLightGrey);
    scr.SetBackground(screen::kBlack);
    scr.ClearWindow();
    ErrorReport(sup, exitCode, address);
    WriteLine(sup, "err. n." + std::to_string(exitCode) + " - " + AddressText(address));
    WriteLine(sup, sup.messages[Msg::kStoppedPressKey]);
    scr.ReadKey();
    scr.Present();
  } catch (const dos::RunError&) {
    // The handler runs once: a failure inside it ends the process as it
    // stands, whatever is on the screen stays there.
  }
}

}  // namespace common
