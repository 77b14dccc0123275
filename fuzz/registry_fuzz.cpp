// A Wine registry file as anything a damaged disk or a hand edit may leave:
// it is read, and what reads is written back byte for byte; all its keys are
// taken as an installation's, written as a regedit file and read back, taken
// out and put back again.
#include <cstdio>
#include <new>
#include <string>
#include <unordered_set>

#include "formats/registry.h"
#include "fuzz/fuzz_machine.h"

namespace {

std::u16string Folded(std::u16string s) {
  for (char16_t& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// True when every key is listed once and every value name once in its key
// (Wine writes no other file), and no name holds a control character, which
// a regedit file cannot carry.
bool Plain(const common::RegistryFile& file) {
  std::unordered_set<std::u16string> keys;
  for (const auto& k : file.keys) {
    if (!keys.insert(Folded(k.path)).second) return false;
    for (char16_t c : k.path)
      if (c < 32) return false;
    std::unordered_set<std::u16string> names;
    for (const auto& v : k.values) {
      if (!names.insert(Folded(v.value.name)).second) return false;
      for (char16_t c : v.value.name)
        if (c < 32) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    common::RegistryFile file;
    common::RegistryScan scan;
    const auto scanned = common::ScanRegistry(text, scan);
    if (const auto fault = common::ParseRegistry(text, file)) {
      fuzz::Require(scanned && scanned->line == fault->line && scanned->what == fault->what,
                    "the scan finds the reader's fault");
      fuzz::Require(
          fault->line >= 1 && fault->line <= file.lines.size() + 1 && !fault->what.empty(),
          "a fault names a line of the file");
      return 0;
    }
    fuzz::Require(file.Text() == text, "a file that reads is written back byte for byte");

    common::RegistryFile empty;
    common::RegistryFile none;
    const std::string head = file.lines[0] + file.lines[1];
    fuzz::Require(!common::ParseRegistry(head, empty), "the header alone reads");
    const common::RegistryChanges changes = common::CompareRegistry(empty, file, {});
    fuzz::Require(!scanned, "the scan reads what the reader reads");
    common::RegistryScan emptyScan;
    fuzz::Require(!common::ScanRegistry(head, emptyScan), "the scan reads the header alone");
    fuzz::Require(common::RegeditText(common::CompareRegistry(emptyScan, scan, {})) ==
                      common::RegeditText(changes),
                  "the scanned files give the same changes");
    if (!Plain(file)) return 0;
    fuzz::Require(common::CompareRegistry(scan, scan, {}).empty(),
                  "a scanned file has no changes to itself");
    fuzz::Require(common::CompareRegistry(file, file, {}).empty(),
                  "a file has no changes to itself");

    common::RegistryChanges back;
    const std::string regedit = common::RegeditText(changes);
    const auto fault = common::ReadRegistryChanges(regedit, back);
    if (fault) std::fprintf(stderr, "line %zu: %s\n", fault->line, fault->what.c_str());
    fuzz::Require(!fault, "the regedit file of the changes reads");
    fuzz::Require(common::RegeditText(back) == regedit, "the regedit file reads back as written");

    common::RegistryFile live = file;
    common::RegistryChanges taken;
    std::vector<std::u16string> since;
    fuzz::Require(!common::RemoveChanges(live, back, taken, since, 1), "the removal's text reads");
    fuzz::Require(since.empty(), "nothing changed since the comparison");
    fuzz::Require(live.keys.empty(), "every key of the file was the installation's");
    fuzz::Require(!common::PutBackChanges(live, taken, 1), "the put-back's text reads");
    fuzz::Require(common::CompareRegistry(file, live, {}).empty() &&
                      common::CompareRegistry(live, file, {}).empty(),
                  "what was taken out is put back");
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
