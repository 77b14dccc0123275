/*
 * Turns an installation's manifest from a list of entries in memory into counted text lines and
 * back, and computes the CRC-32 of files and byte strings. ManifestText writes a head and then one
 * ManifestLine per entry. ParseManifest splits the text again, has TakeEntry check each entry line
 * through Fields, and gathers refusals instead of stopping at the first. Finding, adding and
 * dropping entries share the map in Manifest::index, keyed by EntryKey, and Manifest::indexed
 * tells whether that map still fits the list. ManifestLine and TakeEntry hold the same field order
 * twice, so they must change together.
 */
#include "formats/manifest.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "formats/records.h"
#include "formats/registry.h"
#include "formats/save_dir.h"
#include "common/text.h"
#include "platform/replace.h"

namespace common {
namespace {

constexpr std::size_t kMaxPath = 255;

// Folds the ASCII letters only, whatever the locale; accented and other high bytes compare as they
// are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The bytes a line of the file cannot carry as they are: its own end, and
// the end of a text file.
bool NeedsEscape(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

constexpr char kHex[] = "0123456789ABCDEF";

// Takes capitals only, the form that kHex writes; a lower-case digit gives -1 and so has the whole
// field refused.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A counted text: "n:text", or "n=escaped" for a text that holds a byte of
// NeedsEscape, each of those and each "%" then written "%" and two hex
// digits (n the escaped form's length).
void AddCounted(std::string& out, std::string_view text) {
  out += ' ';
  // In the plain form a "%" is an ordinary byte and stays single; it is escaped only once the text
  // needs the "=" form.
  if (std::none_of(text.begin(), text.end(), NeedsEscape)) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
    return;
  }
  // A text of A, CR, B and "%" becomes "A%0DB%25" and is written as " 8=A%0DB%25": the count is
  // that of the escaped bytes, which is what Fields::Counted cuts out before it unescapes.
  std::string escaped;
  for (char c : text) {
    if (NeedsEscape(c) || c == '%') {
      escaped += '%';
      escaped += kHex[static_cast<unsigned char>(c) >> 4];
      escaped += kHex[static_cast<unsigned char>(c) & 0x0F];
    } else {
      escaped += c;
    }
  }
  out += std::to_string(escaped.size());
  out += '=';
  out += escaped;
}

// The text of an escaped counted text; false for a "%" without two hex
// digits after it.
bool Unescape(std::string_view escaped, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '%') {
      text += escaped[i];
      continue;
    }
    // Both digits must lie inside the field: in "A%4" the "%" is at 1 and 1 + 2 reaches the size
    // 3, so it is refused before anything is read past the end.
    if (i + 2 >= escaped.size()) return false;
    const int high = HexDigit(escaped[i + 1]);
    const int low = HexDigit(escaped[i + 2]);
    if (high < 0 || low < 0) return false;
    text += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

void AddNumber(std::string& out, std::uint64_t n) {
  out += ' ';
  out += std::to_string(n);
}

// Pads to eight capital digits, 0x1A2B giving " 00001A2B", because Fields::Crc accepts no other
// length or case.
void AddCrc(std::string& out, std::uint32_t crc) {
  char hex[16];
  std::snprintf(hex, sizeof hex, " %08X", static_cast<unsigned>(crc));
  out += hex;
}

// Takes the fields of a line one by one; any fault makes the line refused.
class Fields {
 public:
  // Expects what follows the kind letter, with the blank before the first field still in place.
  // Only a view is held, so the line's bytes must outlive the object.
  explicit Fields(std::string_view rest) : rest_(rest) {}

  // Digits only, so a sign or a second blank in front is refused. Twenty digits are enough for the
  // highest 64-bit value; a twenty-digit number above it fails in from_chars, and anything over
  // highest fails in the last comparison.
  bool Number(std::uint64_t& value, std::uint64_t highest) {
    std::string_view token;
    if (!Token(token) || token.empty() || token.size() > 20) return false;
    if (!std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    return ec == std::errc() && end == token.data() + token.size() && value <= highest;
  }

  bool Crc(std::uint32_t& value) {
    std::string_view token;
    if (!Token(token) || token.size() != 8) return false;
    for (char c : token)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + 8, value, 16);
    return ec == std::errc() && end == token.data() + 8;
  }

  // Cuts the text out by its length and never looks for a closing mark, so it may hold blanks and
  // colons: from " 8:C:\A B.C" the sign is found at 1, the length is 8 and the field is "C:\A
  // B.C". text is set only when the count holds, though a bad escape may leave part of it there.
  bool Counted(std::string& text) {
    if (!Blank()) return false;
    const std::size_t colon = rest_.find_first_of(":=");
    // At most five digits before the sign, so a length is at most 99999 and the conversion below
    // cannot overflow.
    if (colon == std::string_view::npos || colon == 0 || colon > 5) return false;
    std::size_t length = 0;
    const std::string_view digits = rest_.substr(0, colon);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // A line that was cut short shows here: fewer bytes are left than the count announces.
    if (rest_.size() - colon - 1 < length) return false;
    const std::string_view field = rest_.substr(colon + 1, length);
    if (rest_[colon] == '=') {
      if (!Unescape(field, text)) return false;
    } else {
      text.assign(field);
    }
    // Moves past the count, the sign and the field, to the blank that must open the next field or
    // to the end.
    rest_.remove_prefix(colon + 1 + length);
    return true;
  }

  // Checked after the last field of each line, so that extra bytes, even one trailing blank, have
  // the line refused.
  bool AtEnd() const { return rest_.empty(); }

 private:
  bool Blank() {
    if (rest_.empty() || rest_.front() != ' ') return false;
    rest_.remove_prefix(1);
    return true;
  }
  // Takes the bytes up to the next blank and leaves that blank for the next field. Two blanks in a
  // row give an empty token, which Number and Crc refuse.
  bool Token(std::string_view& token) {
    if (!Blank()) return false;
    const std::size_t end = std::min(rest_.find(' '), rest_.size());
    token = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return true;
  }
  std::string_view rest_;
};

// Holds pointers only, so a text put here must live until the refusal has been recorded; the
// constants below are literals, and the one case with a built text is in TakeEntry.
struct Refusal {
  const char* italian;
  const char* english;
};

constexpr Refusal kDamaged{"riga danneggiata o incompleta", "damaged or incomplete line"};
constexpr Refusal kUnknownKind{"tipo di riga sconosciuto", "unknown kind of line"};
constexpr Refusal kUnsafePath{"percorso non ammesso (non completo, fuori dai drive, \".\", \"..\" o caratteri jolly)",
                              "path not allowed (not full, off the drives, \".\", \"..\" or wildcards)"};
constexpr Refusal kOutsideFolder{"posto su A: fuori dalla cartella dell'installazione",
                                 "place on A: outside the installation's folder"};
constexpr Refusal kNotWatched{"percorso fuori dai luoghi osservati dalle impostazioni",
                              "path outside the places the settings watch"};
constexpr Refusal kLineEnd{"testo con un fine riga", "text that holds a line end"};
constexpr Refusal kTwice{"riga ripetuta (una sola ammessa)", "repeated line (one only allowed)"};
constexpr Refusal kWrongFolder{"l'installazione non corrisponde alla sua cartella su A:",
                               "the installation does not match its folder on A:"};
constexpr Refusal kFirstLine{"prima riga diversa da \"SVELTIX MANIFEST 1\"",
                             "first line is not \"SVELTIX MANIFEST 1\""};

// What names an entry's thing, AddManifestEntry's sameness as one string:
// the kind, then the place (F, R, S, G), the path (D, P), or the file,
// section, line and text (H, I); paths without case.
std::string EntryKey(const ManifestEntry& e) {
  std::string key(1, static_cast<char>(e.kind));
  auto folded = [&](std::string_view text) {
    for (char c : text) key += Upper(c);
  };
  switch (e.kind) {
    case ManifestKind::kFile:
    case ManifestKind::kRecord:
    case ManifestKind::kSavedIni:
    case ManifestKind::kRegistry:
      folded(e.place);
      break;
    case ManifestKind::kDirectory:
    case ManifestKind::kIniPutBack:
    case ManifestKind::kLink:
      folded(e.path);
      break;
    case ManifestKind::kIniSection:
    case ManifestKind::kIniLine:
      folded(e.path);
      key += '\0';
      key += e.section;
      key += '\0';
      key += std::to_string(e.line);
      key += '\0';
      key += e.text;
      break;
  }
  return key;
}

// Builds the map anew from the list. When several entries share a key, the last position is the
// one it keeps.
void MakeIndex(Manifest& m) {
  m.index.clear();
  m.index.reserve(m.entries.size());
  for (std::size_t i = 0; i < m.entries.size(); ++i) m.index[EntryKey(m.entries[i])] = i;
  m.indexed = m.entries.size();
}

// The position of the entry that names what key names, or entries.size().
std::size_t Find(Manifest& m, const std::string& key) {
  // A differing count means that the list changed without the map. An equal count may still hide a
  // moved or replaced entry, so a position that was found is checked against its entry's own key
  // before it is returned, and the map is rebuilt when they disagree.
  if (m.indexed != m.entries.size()) MakeIndex(m);
  auto it = m.index.find(key);
  if (it != m.index.end() && (it->second >= m.entries.size() || EntryKey(m.entries[it->second]) != key)) {
    MakeIndex(m);
    it = m.index.find(key);
  }
  return it == m.index.end() ? m.entries.size() : it->second;
}

bool HasLineEnd(std::string_view text) {
  return text.find_first_of("\r\n\x1a") != std::string_view::npos;
}

// Parses one entry line (not N, B or the first line). Nothing and the
// refusal when it cannot be used.
std::optional<ManifestEntry> TakeEntry(std::string_view line, std::string_view folder,
                                       const ManifestCheck& check, Refusal& why,
                                       ManifestCheckWhy& checkWhy) {
  // why is set ahead of each group of checks, so that a plain return of nothing already carries
  // the right refusal; a new check belongs after the assignment that describes it.
  ManifestEntry e;
  Fields f(line.substr(1));
  why = kDamaged;
  bool whole = false;
  switch (line.front()) {
    case 'D':
      e.kind = ManifestKind::kDirectory;
      whole = f.Counted(e.path) && f.AtEnd();
      break;
    case 'L':
      e.kind = ManifestKind::kLink;
      // A link without its text is refused here as damaged; an empty path passes this step and
      // falls to the path check below.
      whole = f.Counted(e.path) && f.Counted(e.text) && !e.text.empty() && f.AtEnd();
      break;
    case 'F':
    case 'R':
    case 'S':
    case 'G':
      // The enumerators of these four kinds have the line's letter as their value, which
      // ManifestLine relies on as well when it writes the kind.
      e.kind = static_cast<ManifestKind>(line.front());
      whole = f.Number(e.size, UINT64_MAX) && f.Crc(e.crc) && f.Counted(e.path) &&
              f.Counted(e.place) && f.AtEnd();
      break;
    case 'P':
      e.kind = ManifestKind::kIniPutBack;
      whole = f.Number(e.size, UINT64_MAX) && f.Crc(e.crc) && f.Counted(e.path) && f.AtEnd();
      break;
    case 'H': {
      e.kind = ManifestKind::kIniSection;
      std::uint64_t at = 0;
      whole = f.Counted(e.path) && f.Counted(e.section) && f.Number(at, UINT32_MAX) &&
              f.Counted(e.text) && f.AtEnd();
      // Nothing is lost in the narrowing, since Number was given UINT32_MAX as its limit; after a
      // failed parse the value is 0 or meaningless, but the entry is then dropped.
      e.line = static_cast<std::uint32_t>(at);
      break;
    }
    case 'I': {
      e.kind = ManifestKind::kIniLine;
      std::uint64_t offset = 0, at = 0;
      whole = f.Counted(e.path) && f.Counted(e.section) && f.Number(offset, UINT32_MAX) &&
              f.Number(at, UINT32_MAX) && f.Counted(e.text) && f.AtEnd();
      e.offset = static_cast<std::uint32_t>(offset);
      e.line = static_cast<std::uint32_t>(at);
      break;
    }
    default:
      why = kUnknownKind;
      return std::nullopt;
  }
  if (!whole) return std::nullopt;
  why = kUnsafePath;
  // A registry entry carries a file name and not a path with a drive, so it has a test of its own;
  // IsSafeOriginalPath would refuse it for its missing "X:\".
  if (e.kind == ManifestKind::kRegistry ? !IsRegistryFileName(e.path)
                                        : !IsSafeOriginalPath(e.path))
    return std::nullopt;
  if (e.kind == ManifestKind::kFile || e.kind == ManifestKind::kRecord ||
      e.kind == ManifestKind::kSavedIni || e.kind == ManifestKind::kRegistry) {
    // Only these four kinds carry a place, and it must lie below the folder the manifest is read
    // for; the other kinds leave it empty.
    why = kOutsideFolder;
    if (!IsPlaceInside(e.place, folder)) return std::nullopt;
  }
  // An INI file's line never holds a line feed (the line ends there); a CR
  // or a ^Z it may hold, and it goes back as it was.
  why = kLineEnd;
  if (e.section.find('\n') != std::string::npos || e.text.find('\n') != std::string::npos)
    return std::nullopt;
  why = kNotWatched;
  checkWhy = {};
  if (check && !check(e, checkWhy)) {
    // A reason given by the caller's check replaces the general one. Its characters stay in
    // checkWhy, which is why the caller owns that object and keeps it until the refusal is
    // recorded.
    if (!checkWhy.english.empty()) why = {checkWhy.italian.c_str(), checkWhy.english.c_str()};
    return std::nullopt;
  }
  return e;
}

}  // namespace

// Writes the fields in the order in which TakeEntry reads them, without a line end: an F entry of
// 5 bytes gives "F 5 00001A2B 8:C:\A B.C 7:A:\X1\F". Every kind ends with a counted text, and
// ParseManifest depends on that to tell a cut last line from a whole one.
std::string ManifestLine(const ManifestEntry& e) {
  std::string out(1, static_cast<char>(e.kind));
  switch (e.kind) {
    case ManifestKind::kDirectory:
      AddCounted(out, e.path);
      break;
    case ManifestKind::kLink:
      AddCounted(out, e.path);
      AddCounted(out, e.text);
      break;
    case ManifestKind::kFile:
    case ManifestKind::kRecord:
    case ManifestKind::kSavedIni:
    case ManifestKind::kRegistry:
      AddNumber(out, e.size);
      AddCrc(out, e.crc);
      AddCounted(out, e.path);
      AddCounted(out, e.place);
      break;
    case ManifestKind::kIniPutBack:
      AddNumber(out, e.size);
      AddCrc(out, e.crc);
      AddCounted(out, e.path);
      break;
    case ManifestKind::kIniSection:
      AddCounted(out, e.path);
      AddCounted(out, e.section);
      AddNumber(out, e.line);
      AddCounted(out, e.text);
      break;
    case ManifestKind::kIniLine:
      AddCounted(out, e.path);
      AddCounted(out, e.section);
      AddNumber(out, e.offset);
      AddNumber(out, e.line);
      AddCounted(out, e.text);
      break;
  }
  return out;
}

// Puts the N, B and E lines ahead of the entries, wherever they stood when the text was read.
std::string ManifestText(const Manifest& m) {
  std::string out = std::string(kManifestFirstLine) + "\r\n";
  out += "N";
  AddCounted(out, m.indexLine);
  out += "\r\n";
  if (m.putBackBase) {
    out += "B";
    AddNumber(out, static_cast<std::uint64_t>(*m.putBackBase));
    out += "\r\n";
  }
  if (m.ended) out += "E\r\n";
  for (const ManifestEntry& e : m.entries) out += ManifestLine(e) + "\r\n";
  // Entry lines that were refused on reading go back byte for byte, so a rewrite does not lose
  // what could not be used; they move behind the good entries.
  for (const std::string& line : m.kept) out += line + "\r\n";
  return out;
}

// Works through all lines even after a fault, numbering them from 1 for the messages. An N, B or E
// line is accepted anywhere after the first line. The result can be usable and still have faults;
// the last statement decides that.
ManifestRead ParseManifest(std::string_view bytes, std::string_view folder,
                           const ManifestCheck& check) {
  ManifestRead read;
  bool haveIndex = false;
  bool indexMatches = false;
  auto refuse = [&](int number, std::string_view line, const Refusal& why) {
    read.faults.push_back({number, std::string(line), why.italian, why.english});
  };
  int number = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t lf = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? bytes.size() : lf + 1;
    const bool ended = lf != std::string_view::npos;
    // Lines that end with LF alone are accepted too; ManifestText writes CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    if (number == 1) {
      if (line != kManifestFirstLine) refuse(number, line, kFirstLine);
      continue;
    }
    if (line.empty()) {
      refuse(number, line, kDamaged);
      continue;
    }
    if (line.front() == 'N' || line.front() == 'B') {
      Fields f(line.substr(1));
      if (line.front() == 'N') {
        std::string text;
        if (!f.Counted(text) || !f.AtEnd() || HasLineEnd(text)) {
          refuse(number, line, kDamaged);
        } else if (haveIndex) {
          refuse(number, line, kTwice);
          indexMatches = false;  // two claims: neither is trusted
        } else {
          haveIndex = true;
          read.manifest.indexLine = text;
          const auto base = IndexLineBase(text);
          // Ties the manifest to its place: the base number in the index line must lead to the
          // folder the caller is reading, letter case aside. A copy lying in another
          // installation's folder therefore becomes unusable.
          indexMatches = base && SameLetters(InstallationFolderOnA(*base), folder);
          if (!indexMatches) refuse(number, line, kWrongFolder);
        }
      } else {
        std::uint64_t base = 0;
        // Base numbers start at 1, so a 0 is refused as damaged although Number accepts it.
        if (!f.Number(base, kHighestBaseNumber) || base < 1 || !f.AtEnd())
          refuse(number, line, kDamaged);
        else if (read.manifest.putBackBase)
          refuse(number, line, kTwice);
        else
          read.manifest.putBackBase = static_cast<int>(base);
      }
      continue;
    }
    if (line == "E") {
      if (read.manifest.ended) refuse(number, line, kTwice);
      read.manifest.ended = true;
      continue;
    }
    Refusal why{};
    ManifestCheckWhy checkWhy;  // why points into it
    if (auto entry = TakeEntry(line, folder, check, why, checkWhy)) {
      // A later line of the same thing that says something else stands in
      // the place of the earlier one; a line repeated as it stood is kept.
      Manifest& m = read.manifest;
      // Example: two F lines with the same place but different CRCs leave one entry, at the first
      // one's position and with the second one's values.
      const std::size_t at = Find(m, EntryKey(*entry));
      if (at < m.entries.size() && !(m.entries[at] == *entry)) {
        m.entries[at] = *entry;
      } else {
        m.entries.push_back(*entry);
        // at equals the new last position only when the key was not found; for a repeated line the
        // map keeps pointing to the earlier entry.
        if (at == m.entries.size() - 1) m.index[EntryKey(*entry)] = at;
        m.indexed = m.entries.size();
      }
    } else if (!ended && number > 2) {
      // Cut while it was appended: its step never began.
    } else {
      refuse(number, line, why);
      // Only entry lines and unknown kinds are kept for the next write; a refused N, B, E or empty
      // line is reported and then left out.
      read.manifest.kept.emplace_back(line);
    }
  }
  // An empty file never enters the loop, so its missing first line is reported here, which also
  // makes it unusable.
  if (number == 0) read.faults.push_back({1, "", kFirstLine.italian, kFirstLine.english});
  // Needs an index line that matches the folder and a right first line. Faults on other lines do
  // not count here, so the caller has to look at faults as well.
  read.usable = haveIndex && indexMatches &&
                std::none_of(read.faults.begin(), read.faults.end(),
                             [](const ManifestFault& f) { return f.lineNumber == 1; });
  return read;
}

// The returned error concerns the file alone; what is wrong with the text is found in out. On an
// error out is left as it was.
dos::DosError ReadManifest(const std::string& path, std::string_view folder, ManifestRead& out,
                           const ManifestCheck& check) {
  dos::File file;
  if (dos::DosError e = dos::OpenFile(path, dos::OpenMode::kRead, file)) return e;
  std::string bytes;
  char block[4096];
  for (;;) {
    std::size_t got = 0;
    if (dos::DosError e = file.Read(block, sizeof block, got)) return e;
    if (got == 0) break;
    bytes.append(block, got);
  }
  if (dos::DosError e = file.Close()) return e;
  out = ParseManifest(bytes, folder, check);
  return dos::kOk;
}

// Goes through ReplaceFileBytes with the whole text, unlike AppendManifestLines, which only adds
// to the end.
dos::DosError WriteManifest(const std::string& path, const Manifest& manifest) {
  return dos::ReplaceFileBytes(path, ManifestText(manifest));
}

// Writes entry lines only, so the file must already have its head from WriteManifest. A later line
// for the same thing overrides the earlier one when the file is parsed, so a changed entry can
// simply be appended.
dos::DosError AppendManifestLines(const std::string& path, const std::vector<ManifestEntry>& entries,
                                  bool flush) {
  std::string text;
  for (const ManifestEntry& e : entries) text += ManifestLine(e) + "\r\n";
  dos::File file;
  if (dos::DosError e = dos::OpenFile(path, dos::OpenMode::kAppend, file)) return e;
  std::size_t put = 0;
  dos::DosError e = file.Write(text.data(), text.size(), put);
  // A short write without an error code counts as a failure too, since it would leave a cut line
  // behind.
  if (e.ok() && put != text.size()) e = dos::kDiskWriteFault;
  const bool was = dos::Verify();
  // The verify switch is set to flush just for the close and then put back, because it outlasts
  // this call. The close takes place after a failed write as well, and the write's error is then
  // the one returned.
  dos::SetVerify(flush);
  const dos::DosError closed = file.Close();
  dos::SetVerify(was);
  return e ? e : closed;
}

bool IsSafeOriginalPath(std::string_view path) {
  // The shortest path accepted has four characters, such as "C:\X"; a bare root is refused.
  if (path.size() < 4 || path.size() > kMaxPath || path[1] != ':' || path[2] != '\\') return false;
  const char letter = Upper(path[0]);
  // Drive A is left out, as it holds the installations' own folders. The rest of the path goes to
  // IsSafeTreePath without its "X:\", and the letter must also be among the drives present at the
  // time of the call.
  if (letter < 'B' || letter > 'Z' || !IsSafeTreePath(path.substr(3))) return false;
  const auto drives = dos::Drives();
  return std::any_of(drives.begin(), drives.end(),
                     [&](const dos::Drive& d) { return d.letter == letter; });
}

// The backslash right after the folder's name is essential: for "A:\X1" the place "A:\X1\F" is
// inside, while "A:\X10\F" begins with the same letters but has a "0" there. The folder itself is
// not inside, since at least one character must follow the backslash.
bool IsPlaceInside(std::string_view place, std::string_view folder) {
  if (folder.size() < 3 || place.size() <= folder.size() + 1 || place.size() > kMaxPath)
    return false;
  return SameLetters(place.substr(0, folder.size()), folder) && place[folder.size()] == '\\' &&
         IsSafeTreePath(place.substr(folder.size() + 1));
}

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // crc32_z takes a size_t length, where crc32 would cut a very large one to its narrower type. No
  // bytes at all give 0.
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  return static_cast<std::uint32_t>(crc);
}

dos::DosError FileCrc32(const std::string& path, std::uint64_t& size, std::uint32_t& crc) {
  dos::File file;
  if (dos::DosError e = dos::OpenFile(path, dos::OpenMode::kRead, file)) return e;
  return FileCrc32(file, size, crc);
}

// Reads from the file's current position to its end and closes it. size grows with each block, so
// after a failed read it holds a partial count, while crc is not yet set.
dos::DosError FileCrc32(dos::File& file, std::uint64_t& size, std::uint32_t& crc) {
  uLong sum = crc32(0L, Z_NULL, 0);
  size = 0;
  std::vector<char> block(65536);
  for (;;) {
    std::size_t got = 0;
    if (dos::DosError e = file.Read(block.data(), block.size(), got)) return e;
    if (got == 0) break;
    sum = crc32_z(sum, reinterpret_cast<const Bytef*>(block.data()), got);
    size += got;
  }
  crc = static_cast<std::uint32_t>(sum);
  return file.Close();
}

// Returns true when the list changed, which tells the caller that there is something to write. An
// entry for the same thing is replaced where it stands, so the order of the list is kept.
bool AddManifestEntry(Manifest& manifest, const ManifestEntry& entry) {
  const std::string key = EntryKey(entry);
  const std::size_t at = Find(manifest, key);
  if (at < manifest.entries.size()) {
    if (manifest.entries[at] == entry) return false;
    manifest.entries[at] = entry;
    return true;
  }
  manifest.entries.push_back(entry);
  manifest.index[key] = manifest.entries.size() - 1;
  manifest.indexed = manifest.entries.size();
  return true;
}

// Drops the entry only when it is equal in every field; if the list holds a newer version under
// the same key, nothing happens.
void DropManifestEntry(Manifest& manifest, const ManifestEntry& entry) {
  const std::string key = EntryKey(entry);
  const std::size_t at = Find(manifest, key);
  if (at >= manifest.entries.size() || !(manifest.entries[at] == entry)) return;
  manifest.entries.erase(manifest.entries.begin() + static_cast<std::ptrdiff_t>(at));
  manifest.index.erase(key);
  if (at == manifest.entries.size())
    manifest.indexed = manifest.entries.size();  // the last one: no other entry moved
  else
    manifest.indexed = static_cast<std::size_t>(-1);  // made again at its next use
}

// Does in one pass what repeated calls of DropManifestEntry would do with a shift and a rebuild of
// the map each time. The key only narrows the search, and an entry goes when it is equal to one in
// gone. The groups hold pointers into gone, so gone must not be the manifest's own list.
void DropManifestEntries(Manifest& manifest, const std::vector<ManifestEntry>& gone) {
  if (gone.empty()) return;
  std::unordered_map<std::string, std::vector<const ManifestEntry*>> drop;
  for (const ManifestEntry& e : gone) drop[EntryKey(e)].push_back(&e);
  auto isGone = [&](const ManifestEntry& e) {
    const auto it = drop.find(EntryKey(e));
    return it != drop.end() && std::any_of(it->second.begin(), it->second.end(),
                                            [&](const ManifestEntry* g) { return *g == e; });
  };
  auto& entries = manifest.entries;
  entries.erase(std::remove_if(entries.begin(), entries.end(), isGone), entries.end());
  manifest.indexed = static_cast<std::size_t>(-1);
}

}  // namespace common
