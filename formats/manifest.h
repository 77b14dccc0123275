// The manifest of a removal: the text file MANIFEST.DAT in the installation's
// folder on A: (formats/save_dir.h), which says what the removal took away
// and where each thing is now, so that the put-back can bring it all back.
// Its lines are written down in docs/formats.md.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"

namespace common {

inline constexpr char kManifestName[] = "MANIFEST.DAT";
inline constexpr char kManifestFirstLine[] = "SVELTIX MANIFEST 1";

enum class ManifestKind : char {
  kDirectory = 'D',
  kFile = 'F',
  kRecord = 'R',
  kSavedIni = 'S',
  kIniPutBack = 'P',
  kIniSection = 'H',
  kIniLine = 'I',
  kRegistry = 'G',
  kLink = 'L',
};

// One line after N and B. Which members a kind uses is told above: D path;
// L path and text (what the link led to);
// F, R, S, G size, crc, path (the original; for G the registry file's name)
// and place; P size, crc and path
// (the INI file); H path (the INI file),
// section, line and text (the header); I path, section, offset, line, text.
struct ManifestEntry {
  ManifestKind kind = ManifestKind::kFile;
  std::string path;
  std::string place;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::string section;
  std::uint32_t offset = 0;
  std::uint32_t line = 0;
  std::string text;
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

struct Manifest {
  std::string indexLine;
  std::optional<int> putBackBase;
  bool ended = false;  // E
  std::vector<ManifestEntry> entries;
  // Refused lines after the first, N and B, but empty ones: kept as they
  // stood and written back after the entries, never acted on.
  std::vector<std::string> kept;

  // AddManifestEntry's table: where the entry of each thing stands in
  // entries. Made again whenever entries changed by other means (their
  // number is not the one it was made for, or a place it gives holds
  // another thing); DropManifestEntry and DropManifestEntries keep it.
  std::unordered_map<std::string, std::size_t> index;
  std::size_t indexed = 0;
};

// A refused line: its number in the file (1 the first), its text, and why,
// in Italian and in English.
struct ManifestFault {
  int lineNumber = 0;
  std::string line;
  std::string italian;
  std::string english;
};

struct ManifestRead {
  Manifest manifest;
  std::vector<ManifestFault> faults;
  bool usable = false;  // a whole N line that matches the folder
};

// The whole file for a manifest: the first line, N, B, E, the entries, then
// the kept lines.
std::string ManifestText(const Manifest& manifest);
// The line of one entry, without its line end.
std::string ManifestLine(const ManifestEntry& entry);

// A reader's own check of an entry line that parsed whole and safe: true
// when the reader may act on it. A refusal may say why in the reader's own
// words (both languages); left empty, the line is refused as one outside
// the watched places.
struct ManifestCheckWhy {
  std::string italian;
  std::string english;
};
using ManifestCheck = std::function<bool(const ManifestEntry&, ManifestCheckWhy&)>;

// Reads a manifest's bytes, found in folder ("A:\INST004"). Damaged and
// unsafe lines become faults, and so do the lines that check (when given)
// refuses; an empty last line is no line.
ManifestRead ParseManifest(std::string_view bytes, std::string_view folder,
                           const ManifestCheck& check = {});

// ParseManifest of the file at path; the DOS error of a failed read.
dos::DosError ReadManifest(const std::string& path, std::string_view folder, ManifestRead& out,
                           const ManifestCheck& check = {});

// Replaces (or creates) the manifest at path with ManifestText, atomically:
// its whole form, which folds in every line appended so far.
dos::DosError WriteManifest(const std::string& path, const Manifest& manifest);

// Appends the lines of entries (each with its CR LF, all in one write) to
// the existing manifest at path. With flush they are on their medium when
// this returns; without, a later flush of the drive (dos::FlushDrive) takes
// them. A failure may leave a part of the lines at the end of the file: the
// caller then writes the manifest whole (WriteManifest) before it goes on.
dos::DosError AppendManifestLines(const std::string& path, const std::vector<ManifestEntry>& entries,
                                  bool flush);

// True for a full DOS path on a mapped drive other than A: with the rules
// above ("C:\WINDOWS\WIN.INI"; a drive's root alone is not one).
bool IsSafeOriginalPath(std::string_view path);

// True when place is a path below folder (letter case ignored) with the
// rules above.
bool IsPlaceInside(std::string_view place, std::string_view folder);

// The CRC-32 of bytes, and of a file read whole (with its size).
std::uint32_t Crc32(std::string_view bytes);
dos::DosError FileCrc32(const std::string& path, std::uint64_t& size, std::uint32_t& crc);
// The same of a file open for reading, from where it stands to its end; closes it.
dos::DosError FileCrc32(dos::File& file, std::uint64_t& size, std::uint32_t& crc);

// Adds entry, or replaces the entry that names the same thing (the same
// kind and place for F, R, S, G; the same kind and path for D and P; the same file,
// section, line and text for H and I), so that a step done again after a
// kill is named once.
// In constant time (Manifest::index). False when the manifest held that
// very entry already.
bool AddManifestEntry(Manifest& manifest, const ManifestEntry& entry);

// Takes out the entry equal to entry, when there is one.
void DropManifestEntry(Manifest& manifest, const ManifestEntry& entry);
// Takes out every entry equal to one of gone, in one pass.
void DropManifestEntries(Manifest& manifest, const std::vector<ManifestEntry>& gone);

}  // namespace common
