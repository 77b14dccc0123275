#include "snapshot/ini_pass.h"

#include <cstdint>
#include <optional>

#include "common/copy.h"
#include "formats/ini_lines.h"
#include "common/messages.h"
#include "snapshot/compare.h"
#include "snapshot/listing.h"
#include "snapshot/records.h"

namespace snapshot {
namespace {

std::optional<std::uint8_t> AttributesOf(const Str255& path) {
  dos::SearchRec rec;
  if (!dos::FindFirst(path, dos::kAttrAnyFile, rec).ok()) return std::nullopt;
  return rec.attr;
}

bool Exists(const Str255& path) { return AttributesOf(path).has_value(); }

// True when the file begins as a text in UTF-16 does.
bool IsUtf16File(const Str255& path) {
  dos::File file;
  if (!dos::OpenFile(path, dos::OpenMode::kRead, file).ok()) return false;
  char start[2];
  std::size_t got = 0;
  const bool read = file.Read(start, sizeof start, got).ok();
  file.Close();
  return read && common::IsUtf16Text(std::string_view(start, got));
}

}  // namespace

void IniFilesPass(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  const auto& cfg = sup.config;
  for (int i = 0; i < cfg.IniCount && i < common::kMaxListEntries; ++i) {
    const Str255& name = cfg.IniNames[static_cast<std::size_t>(i)];
    Str255 iniPath = common::Cut255(cfg.WindowsDir + "\\" + name + ".ini");
    std::optional<std::uint8_t> attr = AttributesOf(iniPath);
    Str255 beforeName = common::RecordName(name, st.InstallationNumber - 1);

    if (!cfg.AfterRun || attr == dos::kAttrArchive) {
      // A file created by the installation has no before copy to compare
      // with; its directory's listing records it when that is watched.
      if (cfg.AfterRun && !Exists(SavePath(st, beforeName))) {
        WriteLine(scr, common::Cut255("(file " + beforeName + " non presente)"));
        continue;
      }
      // A file in UTF-16 (now or before) has no lines of bytes to compare:
      // nothing is recorded of it, as for a file not written since.
      if (cfg.AfterRun && (IsUtf16File(iniPath) || IsUtf16File(SavePath(st, beforeName)))) {
        WriteLine(scr, common::Cut255("(file " + iniPath +
                                      (common::IsItalian(sup) ? " in UTF-16: non confrontato)"
                                                              : " in UTF-16: not compared)")));
        st.SpentFiles.push_back({SavePath(st, beforeName), false});
        continue;
      }
      Str255 copyPath = SavePath(st, name + "." + st.ExtText);
      if (TargetRefused(st, copyPath)) return;
      int result = 0;
      common::CopyFile(sup, iniPath, copyPath, false, cfg.Language, result);
      if (result == common::kCopyOk) {
        WriteLine(scr, sup.messages[common::Msg::kDone]);
        scr.EndLine();
        if (cfg.AfterRun) CompareSnapshot(st, name, CompareMode::kIni);
      }
    } else if (attr == 0) {
      // Not written since the before run; a failed deletion changes nothing.
      // It goes with the comparisons' spent files, once the run is recorded.
      st.SpentFiles.push_back({SavePath(st, beforeName), false});
    }
  }
}

}  // namespace snapshot
