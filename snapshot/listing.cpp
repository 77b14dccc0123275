/*
 * Walks the configured directories with DOS searches, in one pass to clear archive bits before an
 * installation and in another to write the file names found into listing files. For a listing,
 * DirectoriesPass first has TargetRefused clear the way, then WriteListing fills it and, in an
 * after run, CompareSnapshot compares it at once. A clash leaves TargetClash set in the shared
 * State, since the pass itself returns nothing. ClearDirectory raises search codes that Accepted
 * does not pass, while WriteListing takes a failed search step as the end.
 */
#include "snapshot/listing.h"

#include <cstdint>

#include "snapshot/compare.h"

namespace snapshot {
namespace {

// The codes with which the attribute pass goes on.
bool Accepted(dos::DosError e) {
  return e.ok() || e == dos::kFileNotFound || e == dos::kNoMoreFiles ||
         e == dos::kGeneralFailure;
}

void CheckAccepted(dos::DosError e) {
  if (!Accepted(e)) RAISE(e.code);
}

// The empty test comes first because back() needs a character.
bool EndsWith(const Str255& text, char c) { return !text.empty() && text.back() == c; }

void ClearDirectory(State& st, const Str255& directory) {
  auto& scr = st.sup.screen;
  WriteLine(scr, common::Cut255(st.sup.messages[common::Msg::kClearingArchive] + " " + directory +
                                "...."));
  // The text after the blank takes no part in the match.
  Str255 pattern, join;
  if (EndsWith(directory, '\\')) {
    pattern = directory + "*.* -a";
    join = directory;
  } else {
    pattern = directory + "\\*.*";
    join = directory + "\\";
  }
  dos::SearchRec rec;
  dos::DosError step = dos::FindFirst(common::Cut255(pattern), dos::kAttrAnyFile, rec);
  bool first = true;
  for (;;) {
    // Checked before the end test, so that an unaccepted code ends the program instead of passing
    // for the end of the search.
    CheckAccepted(step);
    // Three entries give three dots: two for the further finds and one for the step that fails.
    if (!first) scr.WriteText(".");
    if (!first && step) break;  // a further step that found nothing ends the search
    first = false;
    // An equality, not a bit test: a directory that also carries the hidden or archive bit passes,
    // and its archive bit is cleared.
    if (step.ok() && rec.name != "." && rec.name != ".." && rec.attr != dos::kAttrDirectory) {
      Str255 path = common::Cut255(join + rec.name);
      std::uint8_t attr = 0;
      dos::DosError read = dos::GetAttributes(path, attr);
      CheckAccepted(read);
      if (read.ok()) {
        CheckAccepted(dos::SetAttributes(path, static_cast<std::uint8_t>(attr & ~dos::kAttrArchive)));
      }
    }
    step = dos::FindNext(rec);
  }
  scr.EndLine();
  scr.EndLine();
}

}  // namespace

void ClearArchiveAttributes(State& st) {
  if (st.sup.config.AfterRun) return;
  const auto& cfg = st.sup.config;
  for (int i = 0; i < cfg.DirCount && i < common::kMaxListEntries; ++i) {
    ClearDirectory(st, cfg.WatchedDirs[static_cast<std::size_t>(i)].path);
  }
}

void WriteListing(const Str255& directory, const Str255& listingPath) {
  Str255 dir = directory;
  if (EndsWith(dir, ' ')) dir.pop_back();
  dos::TextWriter writer;
  // Created ahead of the search, so a directory without matching files still leaves an empty
  // listing to compare.
  Check(writer.Create(listingPath));
  dos::SearchRec rec;
  for (dos::DosError step = dos::FindFirst(common::Cut255(dir + "\\*.*"), dos::kAttrArchive, rec);
       step.ok(); step = dos::FindNext(rec)) {
    Check(writer.WriteLine(rec.name));
  }
  Check(writer.Close());
}

void DirectoriesPass(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  const auto& cfg = sup.config;
  for (int i = 0; i < cfg.DirCount && i < common::kMaxListEntries; ++i) {
    const common::WatchedDir& dir = cfg.WatchedDirs[static_cast<std::size_t>(i)];
    WriteLine(scr, common::Cut255(sup.messages[common::Msg::kListing] + " " + dir.path + "..."));
    Str255 target = SavePath(st, dir.stem + "." + st.ExtText);
    // Asked before WriteListing, whose Create would replace an existing record; listings already
    // written for earlier directories stay.
    if (TargetRefused(st, target)) return;
    // WriteListing drops the blank again; a drive letter and colon gets the
    // backslash of its current directory instead.
    WriteListing(common::Cut255(dir.path + (EndsWith(dir.path, ':') ? "\\" : " ")), target);
    WriteLine(scr, sup.messages[common::Msg::kDone]);
    scr.EndLine();
    if (cfg.AfterRun) CompareSnapshot(st, dir.stem, CompareMode::kDirectory);
  }
}

bool TargetExists(State& st, const Str255& path) {
  dos::SearchRec rec;
  if (!dos::FindFirst(path, dos::kAttrAnyFile, rec).ok()) return false;
  auto& sup = st.sup;
  auto& scr = sup.screen;
  scr.SetTextColour(screen::kRed);
  for (common::Msg m : {common::Msg::kRecordExists, common::Msg::kRecordExistsWhy,
                        common::Msg::kRecordExistsNothingDone, common::Msg::kRecordExistsFileIs})
    WriteLine(scr, sup.messages[m]);
  scr.SetTextColour(screen::kWhite);
  st.TargetClash = true;
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, path);
  scr.SetTextColour(screen::kWhite);
  return true;
}

bool TargetRefused(State& st, const Str255& path) {
  // The deletion's result is not looked at: the search in TargetExists afterwards decides whether
  // the path is free.
  if (st.LeftoversAreOwn) {
    dos::SearchRec rec;
    // A directory or a file that cannot be deleted still clashes.
    if (dos::FindFirst(path, dos::kAttrAnyFile, rec).ok() && !(rec.attr & dos::kAttrDirectory))
      dos::DeleteFile(path);
  }
  return TargetExists(st, path);
}

}  // namespace snapshot
