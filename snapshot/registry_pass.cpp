#include "snapshot/registry_pass.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/copy.h"
#include "common/messages.h"
#include "formats/registry.h"
#include "common/scratch.h"
#include "common/whole_file.h"
#include "platform/cp437.h"
#include "snapshot/listing.h"
#include "snapshot/records.h"

namespace snapshot {
namespace {


bool Exists(const Str255& path) {
  dos::SearchRec rec;
  return dos::FindFirst(path, dos::kAttrAnyFile, rec).ok();
}

void NotPresent(State& st, const Str255& name) {
  WriteLine(st.sup.screen, common::Cut255("(file " + name +
                                          (common::IsItalian(st.sup) ? " non presente)" : " is not there)")));
}

// A copy's fault is reported with the name the user knows (the prefix's
// file) and the line.
bool Report(State& st, const std::optional<common::RegistryFault>& fault, const Str255& shownName) {
  if (!fault) return true;
  auto& scr = st.sup.screen;
  const std::string line = std::to_string(fault->line);
  scr.SetTextColour(screen::kRed);
  WriteLine(scr, common::Cut255("Errore nel file del registro " + shownName + ", riga " + line +
                                ": non si legge; il registro resta com'\x8A."));
  WriteLine(scr, common::Cut255("(Error in registry file " + shownName + ", line " + line + ": " +
                                fault->what + "; the registry is left as it is.)"));
  scr.SetTextColour(screen::kWhite);
  return false;
}

std::vector<std::string> IgnoredLines(const common::Config& cfg) {
  std::vector<std::string> lines;
  for (const Str255& line : cfg.IgnoredKeys) lines.push_back(cp437::ToUtf8(line));
  return lines;
}

}  // namespace

void RegistryPass(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  const auto& cfg = sup.config;
  for (const common::WatchedDir& reg : cfg.RegistryFiles) {
    const std::optional<std::string> source = dos::DosPathOf(dos::Prefix() / reg.path);
    if (!source || !Exists(*source)) {
      NotPresent(st, reg.path);
      continue;
    }
    const Str255 beforeName = common::RecordName(reg.stem, st.InstallationNumber - 1);
    if (cfg.AfterRun && !Exists(SavePath(st, beforeName))) {
      NotPresent(st, beforeName);
      continue;
    }
    const Str255 copyPath = SavePath(st, reg.stem + "." + st.ExtText);
    if (TargetRefused(st, copyPath)) return;
    int result = 0;
    common::CopyFile(sup, *source, copyPath, false, cfg.Language, result);
    if (result != common::kCopyOk) continue;
    WriteLine(scr, sup.messages[common::Msg::kDone]);
    scr.EndLine();

    // The copies are seen in place, not read into the process: of a
    // registry of tens of MB, reading it costs as much as scanning it.
    dos::MappedFile afterText;
    common::RegistryScan after;
    if (!cfg.AfterRun) {
      common::MapWholeFile(copyPath, afterText);
      if (!Report(st, common::ScanRegistry(afterText.Bytes(), after), reg.path))
        dos::DeleteFile(copyPath);
      continue;
    }
    const Str255 beforePath = SavePath(st, beforeName);
    dos::MappedFile beforeText;
    common::MapWholeFile(copyPath, afterText);
    common::MapWholeFile(beforePath, beforeText);
    // The two files are read through on two threads: of a registry of tens
    // of MB, that is most of the comparison's time.
    common::RegistryScan before;
    std::optional<common::RegistryFault> beforeFault;
    std::thread beside([&] { beforeFault = common::ScanRegistry(beforeText.Bytes(), before); });
    const std::optional<common::RegistryFault> afterFault =
        common::ScanRegistry(afterText.Bytes(), after);
    beside.join();
    const bool read = Report(st, beforeFault, beforeName) && Report(st, afterFault, reg.path);
    if (read) {
      const common::RegistryChanges changes = common::CompareRegistry(
          before, after, common::KeysLeftOut(after.root, IgnoredLines(cfg)));
      if (!changes.empty()) {
        const Str255 resultPath =
            SavePath(st, common::RecordName(reg.stem, st.InstallationNumber + 1));
        if (TargetRefused(st, resultPath)) return;
        common::WriteReplacement(SavePath(st, common::kRegistryScratchName), resultPath,
                                 common::RegeditText(changes));
        st.SomethingNew = true;
      }
    }
    // Deleted once the run is recorded, as the other passes' copies are.
    st.SpentFiles.push_back({beforePath, true});
    st.SpentFiles.push_back({copyPath, true});
  }
}

}  // namespace snapshot
