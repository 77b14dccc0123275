#include "eraser/removal.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "common/copy.h"
#include "common/failure.h"
#include "common/messages.h"
#include "formats/save_dir.h"
#include "formats/setup_record.h"
#include "common/save_lock.h"
#include "common/scratch.h"
#include "common/text.h"
#include "common/wine_server.h"
#include "eraser/browser.h"
#include "eraser/journal.h"
#include "eraser/menu.h"
#include "eraser/moves.h"
#include "eraser/records.h"
#include "eraser/registry.h"
#include "platform/replace.h"

namespace eraser {

bool RemoveChosen(State& st) {
  // The registry files can be changed only while Wine's server is not
  // running: Escape at its notice leaves everything as it was.
  if (HasRegistryResults(st) && !common::WaitForWineServer(st.sup)) {
    st.RemovalCancelled = true;
    return false;
  }
  dos::DirectoryLock lock;
  if (!common::TakeSaveDirLock(st.sup, lock)) {
    st.RemovalCancelled = true;
    return false;
  }
  st.RemovalMode = true;
  common::ListFree(st.List);
  BuildFileList(st);
  common::ListAdd(st.List, "", true);
  // The manifest whole again before the index changes.
  CompactJournal(st);
  // An installation whose removal left recorded entries keeps its line.
  if (!st.RemovalCancelled && !st.LeftInPlace) DropFromIndex(st);
  EndJournal(st);
  return true;
}

void ForetellRemoval(State& st) {
  RecordingMover recording;
  // Whatever happens, the state gets its disk, its questions and its lines
  // back.
  struct Restore {
    State& st;
    Mover* mover;
    Questions* questions;
    std::function<void(const std::string&)> sink;
    ~Restore() {
      st.mover = mover;
      st.questions = questions;
      st.Journal.reset();
      st.sup.screen.SetLineSink(std::move(sink));
    }
  } restore{st, st.mover, st.questions, st.sup.screen.TakeLineSink()};
  st.mover = &recording;
  st.questions = &st.fixedAnswers;
  st.sup.LastFailure = 0;
  st.RemovalMode = true;
  common::ListFree(st.List);
  BuildFileList(st);
  common::ListAdd(st.List, "", true);
  CompactJournal(st);
}

namespace {

// The chosen installation's own line: its name and its base number.
bool IsChosenLine(const State& st, const Str255& line) {
  const IndexLine parts = SplitIndexLine(line);
  if (!common::SameText(parts.name, st.ChosenName)) return false;
  auto base = BaseNumberOf(parts.number);
  return base && *base == st.ChosenBase;
}

// Writes the index without the chosen line to the scratch file. Blank
// lines at its end are dropped (a blank line between two kept lines stays).
// Gives the first failure, and whether any line of text was kept.
dos::DosError WriteKeptLines(const State& st, const Str255& index, const Str255& scratch,
                             bool& kept) {
  kept = false;
  dos::TextReader reader;
  if (auto err = reader.Open(index)) return err;
  dos::TextWriter writer;
  if (auto err = writer.Create(scratch)) return err;
  std::vector<Str255> blanksHeld;
  while (!reader.AtEnd()) {
    Str255 line;
    if (auto err = reader.ReadLine(line)) return err;
    if (IsChosenLine(st, line)) continue;
    if (common::IsBlankLine(line)) {
      blanksHeld.push_back(line);
      continue;
    }
    for (const Str255& blank : blanksHeld) {
      if (auto err = writer.WriteLine(blank)) return err;
    }
    blanksHeld.clear();
    if (auto err = writer.WriteLine(line)) return err;
    kept = true;
  }
  if (auto err = reader.Close()) return err;
  return writer.Close();
}

}  // namespace

void DropFromIndex(State& st) {
  const Str255 index = common::IndexPath(st.sup.config.SaveDir);
  // A scratch name of its own: TEMP.DAT may hold the name of an installation
  // whose after run is still to come.
  const Str255 scratch = st.sup.config.SaveDir + "\\" + common::kIndexScratchName;
  dos::DirEntry entry;
  if (!FindEntry(index, entry)) return;
  bool kept = false;
  dos::DosError err = WriteKeptLines(st, index, scratch, kept);
  if (!err && kept) err = dos::ReplaceFile(scratch, index);
  if (!err && !kept) {
    // The scratch file goes first: a crash in between leaves the old index.
    err = dos::DeleteFile(scratch);
    if (!err) err = dos::DeleteFile(index);
  }
  if (err) {
    dos::DeleteFile(scratch);
    common::ErrorReport(st.sup, err.code);
  }
}

void ForgetRecords(State& st) {
  screen::Screen& scr = st.sup.screen;
  const common::Messages& msg = st.sup.messages;
  scr.EndLine();
  scr.SetTextColour(screen::kRed);
  scr.WriteText(msg[common::Msg::kAskForget]);
  scr.EndLine();
  for (;;) {
    const char key = static_cast<char>(ReadAnswerKey(scr));
    if (key == 0) continue;
    if (common::KeyIs(key, msg.YesNoKeys[1])) return;
    if (common::KeyIs(key, msg.YesNoKeys[0])) break;
  }
  dos::DirectoryLock lock;
  if (!common::TakeSaveDirLock(st.sup, lock)) return;
  const auto& cfg = st.sup.config;
  const int dirCount = std::clamp<int>(cfg.DirCount, 0, common::kMaxListEntries);
  std::vector<Str255> results;
  for (int i = 0; i < dirCount; ++i)
    results.push_back(
        RecordPath(st.sup, cfg.WatchedDirs[static_cast<std::size_t>(i)].stem, st.ChosenBase + 2));
  for (const common::WatchedDir& tree : cfg.WatchedTrees)
    results.push_back(RecordPath(st.sup, tree.stem, st.ChosenBase + 2));
  for (const common::WatchedDir& file : cfg.RegistryFiles)
    results.push_back(RecordPath(st.sup, file.stem, st.ChosenBase + 2));
  results.push_back(common::SetupRecordPath(cfg.SaveDir, st.ChosenBase));
  for (const Str255& result : results) {
    dos::DirEntry entry;
    if (!FindEntry(result, entry)) continue;
    scr.WriteText(msg[common::Msg::kDeletingRecord] + " " + result);
    scr.EndLine();
    scr.SetTextColour(screen::kYellow);
    DeleteRecordFile(st, result);
  }
  DropFromIndex(st);
}


}  // namespace eraser
