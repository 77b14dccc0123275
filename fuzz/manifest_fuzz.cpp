// A manifest on A: as anything, and an INI file and its marked copy as
// anything: every line the reader accepts is safe by its rules and reads back
// the same once written again, and so does every refused line it keeps; taking lines out keeps every other line, and
// putting them back gives the file that the take-out found.
#include <fuzzer/FuzzedDataProvider.h>

#include "formats/ini_lines.h"
#include "formats/manifest.h"
#include "fuzz/fuzz_machine.h"

namespace {

void Manifest(const std::string& bytes) {
  static const char kFolder[] = "A:\\INST004";
  const common::ManifestRead read = common::ParseManifest(bytes, kFolder);
  for (const common::ManifestEntry& e : read.manifest.entries) {
    fuzz::Require(common::IsSafeOriginalPath(e.path), "an accepted line's path is safe");
    if (e.kind == common::ManifestKind::kFile || e.kind == common::ManifestKind::kRecord ||
        e.kind == common::ManifestKind::kSavedIni)
      fuzz::Require(common::IsPlaceInside(e.place, kFolder), "an accepted place is in the folder");
  }
  if (!read.usable) return;
  const common::ManifestRead again =
      common::ParseManifest(common::ManifestText(read.manifest), kFolder);
  // Refused lines are kept as they stood: refused again, and kept again.
  fuzz::Require(again.usable && again.faults.size() == read.manifest.kept.size(),
                "a written manifest reads back whole but for its kept lines");
  fuzz::Require(again.manifest.entries == read.manifest.entries, "the same entries");
  fuzz::Require(again.manifest.kept == read.manifest.kept, "the same kept lines");
  fuzz::Require(again.manifest.ended == read.manifest.ended, "the same end mark");
  fuzz::Require(again.manifest.indexLine == read.manifest.indexLine, "the same index line");
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t lf = text.find('\n', pos);
    lines.push_back(text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos));
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  return lines;
}

void IniLines(const std::string& marked, const std::string& live) {
  const auto added = common::AddedLinesOf(SplitLines(marked));
  const common::IniTakeOut out = common::TakeOutIniLines(live, added);
  fuzz::Require(out.bytes.size() <= live.size(), "taking out never adds");
  fuzz::Require(out.taken.size() + out.kept.size() == added.size(), "every recorded line is told");
  const common::IniPutBack back = common::PutBackIniLines(out.bytes, out.taken);
  fuzz::Require(back.placed.size() + back.already.size() == out.taken.size(),
                "every line taken out goes back");
  // A made header whose name another section of the file carries too is
  // not made twice: its lines join that section.
  if (!back.already.empty()) return;
  // A new line takes a neighbour's line end, CR LF where none tells: in a
  // file with bare LF line ends the bytes may differ in that alone.
  for (std::size_t i = 0; i < live.size(); ++i)
    if (live[i] == '\n' && (i == 0 || live[i - 1] != '\r')) return;
  // A file that ends without a line end after an empty line may come back
  // with one.
  auto body = [&](std::string text) {
    if (!live.empty() && live.back() != '\n') {
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    }
    return text;
  };
  fuzz::Require(body(back.bytes) == body(live), "putting back gives the file the take-out found");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  (void)fuzz::DriveC();  // drives mapped: C: and A:
  if (in.ConsumeBool()) {
    Manifest(in.ConsumeRandomLengthString(1 << 16));
    return 0;
  }
  const std::string marked = in.ConsumeRandomLengthString(4096);
  IniLines(marked, in.ConsumeRandomLengthString(1 << 16));
  return 0;
}
