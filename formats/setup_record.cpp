/*
 * Turns a SetupRun into lines of text and back, and keeps them in a record file of the save
 * directory. Writing goes through SetupRecordLines to dos::ReplaceTextFile; ReadSetupRecord
 * collects the lines and hands them to ParseSetupRecord. The parser takes names only in the order
 * the writer gives them, so the two must change together. A read gives an empty result, a fault
 * with its line counted from 1, or the run.
 */
#include "formats/setup_record.h"

#include <cstdio>

#include "formats/records.h"
#include "formats/save_dir.h"
#include "platform/replace.h"

namespace common {
namespace {

constexpr char kHeader[] = "SVELTIX SETUP 1";

// A word goes on its line with each control byte and each '%' as '%' and two
// upper-case hex digits.
std::string Escaped(const std::string& word) {
  std::string out;
  for (const char c : word) {
    const auto b = static_cast<unsigned char>(c);
    // Escaping '%' too keeps the reading unambiguous: "50%" and a line feed become "50%25%0A",
    // still on one line.
    if (b < 0x20 || b == 0x7F || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Lower-case digits are refused, as Escaped writes none.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return std::nullopt;
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A digit past the end counts as -1, so a cut-off "%4" fails like a wrong digit.
    const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<std::int64_t> Decimal(std::string_view text, bool sign) {
  std::size_t i = 0;
  bool negative = false;
  if (sign && !text.empty() && text[0] == '-') {
    negative = true;
    i = 1;
  }
  // Eighteen digits always fit 64 bits, so the loop needs no overflow test. A lone "-" has no
  // digits and is refused.
  if (i == text.size() || text.size() - i > 18) return std::nullopt;
  std::int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

bool KnownOutcome(const std::string& word) {
  for (const char* known : {"ended", "failed", "signalled", "stopped", "timed-out", "not-started"})
    if (word == known) return true;
  return false;
}

}  // namespace

std::string SetupRecordPath(std::string_view saveDir, int base) {
  // Base 4 gives the extension "006".
  return RecordPath(saveDir, kSetupRecordStem, base + 2);
}

std::vector<std::string> SetupRecordLines(const SetupRun& run) {
  std::vector<std::string> lines{kHeader};
  for (const std::string& word : run.command) lines.push_back("command " + Escaped(word));
  lines.push_back("outcome " + run.outcome);
  lines.push_back("status " + (run.status ? std::to_string(*run.status) : std::string("-")));
  lines.push_back("time_ms " + std::to_string(run.timeMs));
  lines.push_back("wine_ms " + std::to_string(run.wineMs));
  lines.push_back(std::string("wine_stopped ") + (run.wineStopped ? "yes" : "no"));
  return lines;
}

dos::DosError WriteSetupRecord(const std::string& path, const SetupRun& run) {
  return dos::ReplaceTextFile(path, SetupRecordLines(run));
}

// Every line after the header is a name, one blank and its value: the
// command's words in order, then each other name exactly once, in the order
// written.
SetupRecordRead ParseSetupRecord(const std::vector<std::string>& lines) {
  SetupRecordRead read;
  read.there = true;
  if (lines.empty() || lines[0] != kHeader) {
    read.faultLine = 1;
    return read;
  }
  SetupRun run;
  const char* const names[] = {"outcome", "status", "time_ms", "wine_ms", "wine_stopped"};
  std::size_t next = 0;  // the next name after the command's words
  std::size_t i = 1;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    const std::string_view value =
        blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
    // Captures by reference, so it reports the line the loop is on; the half-filled run is not
    // handed over.
    const auto fault = [&] {
      read.faultLine = static_cast<int>(i) + 1;
      return read;
    };
    if (blank == std::string::npos) return fault();
    // Command words count only before the first other name; a later one fails the name test below.
    if (name == "command" && next == 0) {
      const auto word = Unescaped(value);
      if (!word) return fault();
      run.command.push_back(*word);
      continue;
    }
    // The size is tested first, so names[next] stays in range when a line follows the last name.
    if (next == std::size(names) || name != names[next]) return fault();
    ++next;
    if (name == "outcome") {
      run.outcome = std::string(value);
      if (!KnownOutcome(run.outcome)) return fault();
    } else if (name == "status") {
      if (value != "-") {
        const auto n = Decimal(value, true);
        if (!n || *n < -2147483647 || *n > 2147483647) return fault();
        run.status = static_cast<int>(*n);
      }
    } else if (name == "wine_stopped") {
      if (value != "yes" && value != "no") return fault();
      run.wineStopped = value == "yes";
    } else {
      const auto n = Decimal(value, false);
      if (!n) return fault();
      (name == "time_ms" ? run.timeMs : run.wineMs) = *n;
    }
  }
  // i equals lines.size() here, so a missing name or an empty command is reported one line past
  // the end.
  if (next != std::size(names) || run.command.empty()) {
    read.faultLine = static_cast<int>(i) + 1;
    return read;
  }
  read.run = std::move(run);
  return read;
}

SetupRecordRead ReadSetupRecord(const std::string& path) {
  dos::DirEntry entry;
  // A directory of that name counts as no record, not as a faulty one.
  if (!dos::EntryOf(path, entry).ok() || (entry.attr & dos::kAttrDirectory)) return {};
  RecordReader reader;
  std::vector<std::string> lines;
  // Open gives a true value on failure: the file is there but cannot be read.
  if (reader.Open(path)) {
    SetupRecordRead read;
    read.there = true;
    read.faultLine = 1;
    return read;
  }
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  // The loop ends at the end of the file and on an error alike; Error tells which it was.
  const bool failed = static_cast<bool>(reader.Error());
  reader.Close();
  if (failed) {
    SetupRecordRead read;
    read.there = true;
    read.faultLine = static_cast<int>(lines.size()) + 1;
    return read;
  }
  return ParseSetupRecord(lines);
}

}  // namespace common
