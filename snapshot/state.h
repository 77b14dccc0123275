// The snapshot program's process-wide state, owned by SnapshotMain and passed
// by reference to every step, and the few small helpers the steps share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/save_dir.h"
#include "formats/setup_record.h"
#include "common/support.h"
#include "platform/dos.h"
#include "platform/lock.h"
#include "platform/run_error.h"
#include "platform/screen.h"

namespace snapshot {

using common::Str255;

// The record files of the save directory (formats/save_dir.h).
inline constexpr const char* kIndexFileName = common::kIndexName;
inline constexpr const char* kTempFileName = common::kTempName;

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
  // The setup program typed at the before run's end has run: the after run
  // follows without waiting for a key.
  bool AfterRunByItself = false;
  Str255 InstallationName;
  std::int16_t InstallationNumber = 0;
  Str255 NumberText;
  Str255 ExtText;
  // Held from the answered dialog until the run's writes are done.
  dos::DirectoryLock SaveDirLock;

  // The after run: the base number that its before run kept in TEMP.DAT,
  // read with the pending name at the start of the turn. Nothing when
  // TEMP.DAT holds the name alone; the number then comes from the index.
  std::optional<std::int16_t> PendingBaseNumber;

  // This run's record files found in the save directory are leftovers of an
  // unfinished run of the same installation (no other recorded installation
  // owns their numbers): the passes replace them instead of refusing.
  bool LeftoversAreOwn = false;

  // Files that the after run's comparisons no longer need. They stay until
  // the installation is recorded, so that an after run stopped at any point
  // can be run again from its before files; RemoveSpentFiles deletes them.
  struct SpentFile {
    Str255 path;
    bool reportFailure;  // a failed deletion is reported, otherwise passed over
  };
  std::vector<SpentFile> SpentFiles;

  // The after run's trees whose root's link led elsewhere at the before run
  // (nothing of them recorded): the tree's path and where the link led then
  // and now, each empty for no link.
  struct RelinkedTree {
    Str255 tree;
    std::string before;
    std::string now;
  };
  std::vector<RelinkedTree> RelinkedTrees;

  // --install: the setup program's run, recorded with the installation by
  // its after run (formats/setup_record.h). Nothing for any other run.
  std::optional<common::SetupRun> SetupRun;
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
