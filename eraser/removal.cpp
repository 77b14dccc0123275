#include "eraser/removal.h"

#include <algorithm>
#include <vector>

#include "common/copy.h"
#include "common/failure.h"
#include "common/messages.h"
#include "common/save_lock.h"
#include "common/scratch.h"
#include "common/text.h"
#include "eraser/browser.h"
#include "eraser/menu.h"
#include "eraser/records.h"
#include "platform/replace.h"

namespace eraser {

void MakeFolders(const Str255& path) {
  for (std::size_t cut = path.find('\\', 3); cut != std::string::npos;
       cut = path.find('\\', cut + 1))
    dos::MakeDirectory(path.substr(0, cut));
}

bool MoveToDiskette(State& st, const Str255& source, const Str255& target, bool makeFolders) {
  screen::Screen& scr = st.sup.screen;
  for (;;) {
    if (makeFolders) MakeFolders(target);
    scr.SetTextColour(14);
    const std::int16_t result =
        common::CopyFile(st.sup, source, target, true, st.sup.config.Language, false);
    if (result == common::kCopyOk) return true;
    common::ErrorReport(st.sup, result);
    if (result == 101) {
      scr.WriteText(st.sup.messages[75]);
      scr.EndLine();
    }
    if (!AskContinue(st)) return false;
  }
}

bool DeleteRecordFile(State& st, const Str255& path) {
  const dos::DosError err = dos::DeleteFile(path);
  if (err) common::ErrorReport(st.sup, err.code);
  return err.ok();
}

bool RemoveChosen(State& st) {
  dos::DirectoryLock lock;
  if (!common::TakeSaveDirLock(st.sup, lock)) {
    st.RemovalCancelled = true;
    return false;
  }
  st.RemovalMode = true;
  common::ListFree(st.List);
  BuildFileList(st);
  common::ListAdd(st.List, "", true);
  // An installation whose removal left recorded entries keeps its line.
  if (!st.RemovalCancelled && !st.LeftInPlace) DropFromIndex(st);
  return true;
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
  const Str255 index = st.sup.config.SaveDir + "\\NOMEINST.DAT";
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
  scr.SetTextColour(4);
  scr.WriteText(msg[50]);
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
    results.push_back(common::Cut255(cfg.SaveDir + "\\" +
                                     cfg.WatchedDirs[static_cast<std::size_t>(i)].stem + "." +
                                     st.ResultExt));
  for (const common::WatchedDir& tree : cfg.WatchedTrees)
    results.push_back(RecordPath(st.sup, tree.stem, st.ChosenBase + 2));
  for (const Str255& result : results) {
    dos::DirEntry entry;
    if (!FindEntry(result, entry)) continue;
    scr.WriteText(msg[29] + " " + result);
    scr.EndLine();
    scr.SetTextColour(14);
    DeleteRecordFile(st, result);
  }
  DropFromIndex(st);
}

Str255 FileNamePart(const Str255& path) {
  const auto slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace eraser
