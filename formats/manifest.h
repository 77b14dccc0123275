// The manifest of a removal: the text file MANIFEST.DAT in the installation's
// folder on A: (A:\INST<ext(b)>, b its base number; formats/save_dir.h), which
// says what the removal took away and where each thing is now, so that the
// put-back can bring it all back. The removal writes it whole before the first file moves;
// each further step appends its line (AppendManifestLines) before the step
// is made, and the file is written whole again (compacted) at the end, so
// that the manifest and the disk together always tell what has moved:
// nothing is on A: that the manifest does not name.
//
// Code page 437, lines ended by CR LF. The first line is
//
//     SVELTIX MANIFEST 1
//
// and every further line is a kind letter and its fields, one blank apart.
// A field is a number (decimal; a CRC-32 is eight upper-case hex digits) or
// a counted text: its length in decimal, ":" and exactly that many
// characters, blanks included ("22:C:\WINDOWS\DRAWPAD.EXE"), so that a cut
// or damaged line is told from a whole one. A text that holds a byte that a
// line cannot carry as it is (CR, LF, ^Z: an INI line may hold a CR or a
// ^Z) is written escaped, with "=" for ":": each such byte and each "%"
// becomes "%" and two upper-case hex digits, and the length counts the
// escaped form ("8=run=A%0D" for "run=A" and a CR).
//
//   N text                          the installation's index line as it
//                                   stood ("13:4 DrawPad 2.1"); once only
//   B number                        the base number a put-back under way
//                                   gives the installation; once at most
//   E                               the removal ran to its end and dropped
//                                   the installation's index line; once at
//                                   most (without it the installation may
//                                   still stand in the index: a removal
//                                   broken off, or one that left entries in
//                                   place, which the put-back then joins)
//   D path                          a directory that the removal removed
//   L path text                     a symbolic link that the removal
//                                   removed (the link itself), and what it
//                                   led to as text (dos::HeldEntry::LinkText)
//   F size crc original place       an added file, moved to place on A:
//   R size crc original place       a record file of the save directory
//                                   (a listing, a result, an INI copy)
//   S size crc original place       a live INI file as it was before its
//                                   added lines were taken out (a copy)
//   P size crc file                 an INI file whose lines a put-back is
//                                   putting back: done once the file has
//                                   this size and CRC-32
//   H file section line header      a section header that the installation
//                                   made, taken out of file at line (0 the
//                                   file's first)
//   I file section offset line text an INI line taken out of file: in
//                                   section (empty before the first header)
//                                   at offset (0 the line after the header),
//                                   line the file's line number
//   G size crc file place           what the removal took out of a Wine
//                                   registry file (file: its name in the
//                                   prefix's root, "user.reg"), a regedit
//                                   file at place (formats/registry.h)
//
// Example:
//
//     SVELTIX MANIFEST 1
//     N 13:4 DrawPad 2.1
//     F 5120 1A2B3C4D 22:C:\WINDOWS\DRAWPAD.EXE 29:A:\INST004\WINDIR\DRAWPAD.EXE
//     R 52 0BADF00D 15:C:\SAVE\WIN.006 18:A:\INST004\WIN.006
//     S 310 89ABCDEF 18:C:\WINDOWS\WIN.INI 18:A:\INST004\WIN.INI
//     I 18:C:\WINDOWS\WIN.INI 7:windows 2 3 11:run=DRAWPAD
//
// Appended lines: after the lines of the whole form, further entry lines
// may follow, each appended whole with its line end before the step it
// announces. A line that names the same thing as an earlier one (see
// AddManifestEntry) and says something else stands in its place. A last line that has no line end
// and does not read whole was cut by a kill while it was appended: its step
// never began, and it is passed over without a word.
//
// New kinds of line: a capital letter not used above, its fields of the
// two forms above, one blank apart, so that every reader can tell a whole
// line from a cut one. A reader that does not know a kind refuses its lines
// and keeps them as they stood (Manifest::kept): they are written back after
// the entries whenever the manifest is replaced, and a folder whose manifest
// still holds a line is never removed, so nothing that such a line names is
// left on A: unnamed.
//
// A line is used only when it parses whole and is safe: every original path
// and file is a full DOS path (drive, ":\" and at least one name) on a mapped
// drive other than A: (a registry file: a bare name, IsRegistryFileName), every place lies inside the installation's folder on
// A:, no path holds an empty, "." or ".." component, a wildcard, "/" or a
// control byte, no INI text or section holds a line feed and the index line
// no line end. Any other line is refused with
// its line number and never acted on. Without a whole N line whose base
// number matches the folder's name the manifest cannot be used at all. A
// reader can ask more of a line (the put-back: that it names a place the
// settings watch now); a line that such a check refuses is refused as well.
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
// when the reader may act on it.
using ManifestCheck = std::function<bool(const ManifestEntry&)>;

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
