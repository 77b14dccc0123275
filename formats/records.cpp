/*
 * Writes the entries of a directory listing as text lines and parses them back, with each path
 * preceded by its length so that names with blanks survive. AppendTreeLine and ParseTreeLine must
 * agree on the order of fields, and TreeRootLine pairs with ParseTreeRootLine in the same way.
 * Separate checks judge names and paths, and build the list of places that a tree leaves out.
 * RecordReader cuts a file into lines block by block and must be opened before Next is called.
 */
#include "formats/records.h"

#include <charconv>

#include "common/text.h"

namespace common {
namespace {

// The next field up to a blank; false when there is no blank after it.
bool TakeField(std::string_view& rest, std::string_view& field) {
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return false;
  field = rest.substr(0, blank);
  rest.remove_prefix(blank + 1);
  return true;
}

// Accepts digits with at most one leading minus, and the whole text must be used up. Twenty
// characters are enough for the largest unsigned 64-bit value; a number too big for T is refused
// by from_chars.
template <typename T>
bool Decimal(std::string_view text, T& value) {
  if (text.empty() || text.size() > 20) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && text.size() > 1)) return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The fraction must have exactly nine digits, so "12.000000005" gives 12 and 5. A minus belongs to
// the seconds alone.
bool ParseTime(std::string_view text, std::int64_t& sec, std::uint32_t& nsec) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.size() - dot - 1 != 9) return false;
  const std::string_view frac = text.substr(dot + 1);
  if (frac.find('-') != std::string_view::npos) return false;
  return Decimal(text.substr(0, dot), sec) && Decimal(frac, nsec);
}

}  // namespace

bool IsBareFileName(const Str255& line) {
  if (line.empty() || line == "." || line == "..") return false;
  return line.find_first_of("\\/:*?") == std::string::npos;
}

namespace {

template <typename T>
void AppendDecimal(std::string& out, T value) {
  // A 64-bit number takes at most 20 characters, sign included, so to_chars can't run out of room
  // here.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

// A file of 120 bytes becomes "F 120 5.000000007 9 DIR\A.TXT". A status other than kListed goes in
// front with its own blank; kListed writes nothing, so the reader has to know from withStatus
// which form it is given.
void AppendTreeLine(std::string& out, TreeStatus status, const dos::TreeEntry& entry) {
  // No formatted output on the way: a listing has a line for each entry.
  if (status != TreeStatus::kListed) {
    out += static_cast<char>(status);
    out += ' ';
  }
  out += static_cast<char>(entry.kind);
  out += ' ';
  AppendDecimal(out, entry.sizeBytes);
  out += ' ';
  AppendDecimal(out, entry.mtimeSec);
  char nsec[11];
  nsec[0] = '.';
  unsigned rest = entry.mtimeNsec % 1000000000u;
  // Filled from the right so that leading zeros stay: 7 gives ".000000007", the nine digits
  // ParseTime insists on.
  for (int i = 9; i >= 1; --i, rest /= 10) nsec[i] = static_cast<char>('0' + rest % 10);
  nsec[10] = ' ';
  out.append(nsec, sizeof nsec);
  AppendDecimal(out, entry.path.size());
  out += ' ';
  out += entry.path;
}

std::string TreeLine(const TreeRecord& record) {
  std::string line;
  AppendTreeLine(line, record.status, record.entry);
  return line;
}

std::optional<TreeRecord> ParseTreeLine(std::string_view line, bool withStatus) {
  TreeRecord record;
  if (!ParseTreeLine(line, withStatus, record)) return std::nullopt;
  return record;
}

// Fields are stored as they are parsed, so after false the record may be half filled and must not
// be used.
bool ParseTreeLine(std::string_view line, bool withStatus, TreeRecord& record) {
  record.status = TreeStatus::kListed;
  std::string_view rest = line, field;
  if (withStatus) {
    if (!TakeField(rest, field) || field.size() != 1) return false;
    if (field[0] != 'N' && field[0] != 'C') return false;
    record.status = static_cast<TreeStatus>(field[0]);
  }
  if (!TakeField(rest, field) || field.size() != 1) return false;
  switch (field[0]) {
    case 'F':
    case 'D':
    case 'L':
    case 'O':
      record.entry.kind = static_cast<dos::TreeKind>(field[0]);
      break;
    default:
      return false;
  }
  std::size_t length = 0;
  if (!TakeField(rest, field) || field.front() == '-' || !Decimal(field, record.entry.sizeBytes))
    return false;
  if (!TakeField(rest, field) || !ParseTime(field, record.entry.mtimeSec, record.entry.mtimeNsec))
    return false;
  if (!TakeField(rest, field) || field.front() == '-' || !Decimal(field, length))
    return false;
  // The path is all that remains, blanks included. Its length must match exactly, which catches a
  // line cut short or run on.
  if (rest.size() != length) return false;
  record.entry.path.assign(rest);
  return true;
}

std::string TreeRootLine(std::string_view target) {
  std::string line = "T ";
  AppendDecimal(line, target.size());
  line += ' ';
  line += target;
  return line;
}

std::optional<std::string> ParseTreeRootLine(std::string_view line) {
  std::string_view rest = line, field;
  if (!TakeField(rest, field) || field != "T") return std::nullopt;
  std::size_t length = 0;
  // An empty target is refused, though TreeRootLine would write one as "T 0 ".
  if (!TakeField(rest, field) || field.front() == '-' || !Decimal(field, length) ||
      rest.size() != length || rest.empty())
    return std::nullopt;
  return std::string(rest);
}

// Checks each part between backslashes. A leading, trailing or doubled backslash makes an empty
// part and is refused, as is "SUB\..\X"; the colon rules out drive letters.
bool IsSafeTreePath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = path.find('\\', start);
    const std::string_view part =
        path.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      // As a signed char, a byte above 127 would be negative and be taken for a control character.
      const auto b = static_cast<unsigned char>(c);
      if (b < 32 || c == ':' || c == '/' || c == '*' || c == '?') return false;
    }
    if (cut == std::string_view::npos) return true;
    start = cut + 1;
  }
}

std::vector<std::string> NeverInTrees(const Config& cfg) {
  return {cfg.SaveDir, cfg.ProgramDir, "A:\\"};
}

bool OutsidePrefix(const WatchedDir& tree) {
  if (tree.linkTarget.empty()) return false;
  const auto prefix = dos::DosPathOf(dos::Prefix());
  // When the prefix has no DOS path, a linked tree counts as outside.
  return !prefix || !dos::DirectoryWithin(tree.linkTarget, *prefix);
}

std::vector<std::string> TreeExclusions(const Config& cfg, const WatchedDir& tree) {
  std::vector<std::string> out = NeverInTrees(cfg);
  // Only a shallow tree also leaves out the prefix and the places of the other watched trees.
  if (!tree.shallow) return out;
  if (auto prefix = dos::DosPathOf(dos::Prefix())) out.push_back(std::move(*prefix));
  for (const WatchedDir& other : cfg.WatchedTrees)
    if (&other != &tree && !SameText(other.stem, tree.stem)) out.push_back(TreePlace(other));
  return out;
}

dos::DosError RecordReader::Open(const std::string& path) {
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
  error_ = dos::kOk;
  return dos::OpenFile(path, dos::OpenMode::kRead, file_);
}

// Overwrites the buffer, so it may be called only once all of it is consumed. False means either
// the end or a failed read; error_ tells which.
bool RecordReader::Fill() {
  if (eof_ || error_) return false;
  buffer_.resize(kBlockBytes);
  pos_ = 0;
  std::size_t got = 0;
  if (dos::DosError e = file_.Read(buffer_.data(), buffer_.size(), got)) error_ = e;
  buffer_.resize(error_ ? 0 : got);
  if (got == 0) eof_ = true;
  return !buffer_.empty();
}

bool RecordReader::Next(std::string& line) {
  line.clear();
  if (!file_.IsOpen()) {
    error_ = dos::kFileNotOpen;
    return false;
  }
  bool any = false;
  for (;;) {
    // A last line without a line end is still returned, but one broken off by a read error is not.
    if (pos_ == buffer_.size() && !Fill()) return any && !error_;
    any = true;
    const std::size_t lf = buffer_.find('\n', pos_);
    const std::size_t end = lf == std::string::npos ? buffer_.size() : lf;
    // Keeps one character beyond the limit, so that a full-length line followed by CR loses only
    // the CR. The rest of an overlong line is passed over without being stored.
    const std::size_t room = kMaxRecordLine + 1 - std::min(line.size(), kMaxRecordLine + 1);
    line.append(buffer_, pos_, std::min(end - pos_, room));
    pos_ = end;
    if (lf != std::string::npos) {
      pos_ = lf + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > kMaxRecordLine) line.resize(kMaxRecordLine);
      return true;
    }
  }
}

// Leaves error_ as it is, so closing doesn't wipe out an earlier read error.
dos::DosError RecordReader::Close() {
  buffer_.clear();
  pos_ = 0;
  return file_.Close();
}

}  // namespace common
