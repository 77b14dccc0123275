// The snapshot program's process-wide state, owned by SnapshotMain and passed
// by reference to every step, and the few small helpers the steps share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/support.h"
#include "platform/dos.h"
#include "platform/lock.h"
#include "platform/run_error.h"
#include "platform/screen.h"

namespace snapshot {

using common::Str255;

// The record files of the save directory.
inline constexpr const char* kIndexFileName = "NOMEINST.DAT";
inline constexpr const char* kTempFileName = "TEMP.DAT";

// Values of [RichiestaNome].
inline constexpr const char* kAsked = "chiesto";
inline constexpr const char* kNotAsked = "nonchiesto";

struct State {
  explicit State(common::Support& support) : sup(support) {}
  common::Support& sup;  // screen, configuration (AfterRun), messages, ErrorStop

  std::vector<std::string> Parameters;  // the command line, program name left out
  bool SomethingNew = false;   // a comparison found a line its before file lacks
  bool TargetClash = false;    // a pass found its target already in the save directory
  bool InNameDialog = false;   // only then may the first-use prompt appear
  Str255 InstallationName;
  std::int16_t InstallationNumber = 0;
  Str255 NumberText;
  Str255 ExtText;
  // Held from the answered dialog until the run's writes are done.
  dos::DirectoryLock SaveDirLock;
};

// SaveDir + "\" + name.
inline Str255 SavePath(const State& st, const Str255& name) {
  return common::Cut255(st.sup.config.SaveDir + "\\" + name);
}

// Writes a text and ends the line.
inline void WriteLine(screen::Screen& scr, const Str255& text) {
  scr.WriteText(text);
  scr.EndLine();
}

// Waits for one key and gives its character; a key without one (0 and a
// scan code) gives 0 and its scan code is consumed with it, so it cannot
// answer the next question by itself.
inline std::uint8_t ReadKeyChar(screen::Screen& scr) {
  std::uint8_t ch = scr.ReadKey();
  if (ch == 0) scr.ReadKey();
  return ch;
}

// A file operation whose failure no step tests ends the program with its code.
inline void Check(dos::DosError result) {
  if (result) RAISE(result.code);
}

}  // namespace snapshot
