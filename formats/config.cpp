#include "formats/config.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "formats/records.h"
#include "formats/registry.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "platform/dos.h"
#include "platform/run_error.h"
#include "platform/tree_walk.h"

namespace common {
namespace {

constexpr char kEndOfText = 26;  // ^Z: the text ends there, as the reader sees it

void Check(dos::DosError e) {
  if (e) RAISE(e.code);
}

ConfigFault LineFault(const std::string& section, int line, const std::string& text,
                      const std::string& italian, const std::string& english) {
  return {section, line, text, italian, english};
}

// Blanks in front, then an optional sign and digits, nothing after; a text
// that is not such a number gives 0. The value is kept up to a bound well
// past any count, so that one out of range is refused, not taken as 0.
long CountOf(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i == text.size()) return 0;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = std::min(value * 10 + (text[i] - '0'), 1000000L);
  }
  return negative ? -value : value;
}

// The configuration file read line by line, knowing the number of the line
// that the next read starts in, so that a refusal can name it.
class CountedReader {
 public:
  CountedReader(dos::TextReader& reader, int nextLine) : reader_(reader), line_(nextLine) {}
  bool AtEnd() { return reader_.AtEnd(); }
  int Line() const { return line_; }
  std::string ReadLine() {
    std::string line;
    Check(reader_.ReadLine(line));
    ++line_;
    return Cut255(line);
  }
  // Skips n characters; line ends count, and a skip may run into the next
  // line.
  void Skip(int n) {
    char c = 0;
    for (int i = 0; i < n && !reader_.AtEnd(); ++i) {
      Check(reader_.ReadChar(c));
      if (c == '\n') ++line_;
    }
  }

 private:
  dos::TextReader& reader_;
  int line_;
};

// A [NomiFile] line that cannot be used: where it is, what it holds, why.
struct BadLine {
  int line = 0;
  std::string text;
  std::string italian;
  std::string english;
};

// An INI name or a stem names files of the save directory (and the INI file
// in the Windows directory): it must name something, and nothing that
// reaches another directory, carries an extension or matches many files.
bool IsPlainName(const std::string& name) {
  return !IsBlankLine(name) && name.find_first_of("\\/:.*?") == std::string::npos;
}

// Reads a count line (the label skipped by character count) into count;
// false with the reason when the count is outside 0..kMaxListEntries.
bool ReadCountLine(CountedReader& in, int skipChars, bool ini, std::int16_t& count, int& line,
                   std::string& rest, BadLine& bad) {
  in.Skip(skipChars);
  line = in.Line();
  rest = in.ReadLine();
  const long value = CountOf(rest);
  if (value >= 0 && value <= kMaxListEntries) {
    count = static_cast<std::int16_t>(value);
    return true;
  }
  bad = {line, rest,
         ini ? "il numero dei file INI deve essere da 0 a 10."
             : "il numero delle directory deve essere da 0 a 10.",
         ini ? "the number of INI files must be 0 to 10."
             : "the number of directories must be 0 to 10."};
  return false;
}

// Reads one name line; false with the reason when it is not a plain name.
bool ReadNameLine(CountedReader& in, bool ini, std::string& name, BadLine& bad) {
  const int line = in.Line();
  name = in.ReadLine();
  if (IsPlainName(name)) return true;
  const bool empty = IsBlankLine(name);
  const std::string it = ini ? "il nome di un file INI" : "il nome base dei file di una directory";
  const std::string en = ini ? "an INI file name" : "a directory's record file stem";
  bad = {line, name, empty ? it + " \x8A vuoto." : it + " non pu\x95 contenere \\ / : . * ?",
         empty ? en + " is empty." : en + " may not hold \\ / : . * ?"};
  return false;
}

// The [NomiFile] body. A count out of range, a count that announces more
// lines than the file holds, and a name that is empty or holds \ / : . * ?
// are refused: nothing is kept (both counts 0) and the line is named.
std::optional<ConfigFault> ReadNomiFile(Config& cfg, CountedReader& in) {
  cfg.IniCount = 0;
  cfg.DirCount = 0;
  BadLine bad;
  std::int16_t iniCount = 0;
  std::int16_t dirCount = 0;
  int iniLine = 0;
  int dirLine = 0;
  std::string iniText;
  std::string dirText;
  bool ok = ReadCountLine(in, 11, true, iniCount, iniLine, iniText, bad) &&
            ReadCountLine(in, 16, false, dirCount, dirLine, dirText, bad);
  std::array<Str255, kMaxListEntries> names;
  std::array<WatchedDir, kMaxListEntries> dirs;
  auto announced = [&](bool ini) {
    if (!in.AtEnd()) return true;
    bad = {ini ? iniLine : dirLine, ini ? iniText : dirText,
           ini ? "il file finisce prima dei nomi dei file INI che il numero annuncia."
               : "il file finisce prima delle directory che il numero annuncia.",
           ini ? "the file ends before the INI file names that the number announces."
               : "the file ends before the directories that the number announces."};
    return false;
  };
  for (int i = 0; ok && i < iniCount; ++i) {
    ok = announced(true) && ReadNameLine(in, true, names[static_cast<std::size_t>(i)], bad);
  }
  for (int i = 0; ok && i < dirCount; ++i) {
    WatchedDir& dir = dirs[static_cast<std::size_t>(i)];
    ok = announced(false);
    if (ok) dir.path = in.ReadLine();
    ok = ok && announced(false) && ReadNameLine(in, false, dir.stem, bad);
  }
  if (!ok) return LineFault("[NomiFile]", bad.line, bad.text, bad.italian, bad.english);
  cfg.IniCount = iniCount;
  cfg.DirCount = dirCount;
  cfg.IniNames = names;
  cfg.WatchedDirs = dirs;
  return std::nullopt;
}

bool EntryExists(const std::string& path, std::uint8_t mask) {
  dos::SearchRec rec;
  return dos::FindFirst(path, mask, rec).ok();
}

// One line of the file as the reader splits it: content [start, contentEnd),
// the next line starting at next.
struct LineSpan {
  std::size_t start;
  std::size_t contentEnd;
  std::size_t next;
  bool hasLineEnd;
};

std::vector<LineSpan> SplitLines(const std::string& bytes, std::size_t textEnd) {
  std::vector<LineSpan> lines;
  std::size_t pos = 0;
  while (pos < textEnd) {
    const std::size_t lf = bytes.find('\n', pos);
    LineSpan span{pos, textEnd, textEnd, false};
    if (lf != std::string::npos && lf < textEnd) {
      span.contentEnd = (lf > pos && bytes[lf - 1] == '\r') ? lf - 1 : lf;
      span.next = lf + 1;
      span.hasLineEnd = true;
    } else if (textEnd > pos && bytes[textEnd - 1] == '\r') {
      // A last line ended by a CR alone ends there for the reader too.
      span.contentEnd = textEnd - 1;
    }
    lines.push_back(span);
    pos = span.next;
  }
  return lines;
}

// Blanks dropped at both ends.
std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsStemChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool StemTaken(const Config& cfg, const std::string& stem) {
  for (int i = 0; i < std::min<int>(cfg.DirCount, kMaxListEntries); ++i)
    if (SameText(cfg.WatchedDirs[static_cast<std::size_t>(i)].stem, stem)) return true;
  for (int i = 0; i < std::min<int>(cfg.IniCount, kMaxListEntries); ++i)
    if (SameText(cfg.IniNames[static_cast<std::size_t>(i)], stem)) return true;
  for (const WatchedDir& tree : cfg.WatchedTrees)
    if (SameText(tree.stem, stem)) return true;
  for (const WatchedDir& file : cfg.RegistryFiles)
    if (SameText(file.stem, stem)) return true;
  return false;
}

// Why a line of a section of stems cannot be used, in Italian and in
// English; empty texts for a good line.
struct StemLineFault {
  const char* italian = nullptr;
  const char* english = nullptr;
};

// The checks every "STEM=value" line shares ([Alberi], [Registro]): the
// "=", a stem of 1 to 8 letters or digits that no tree, directory, INI name
// or registry file uses yet. stem and value are left with their blanks
// dropped.
StemLineFault TakeStemLine(const Config& cfg, const std::string& line, std::string& stem,
                           std::string& value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos)
    return {"manca il segno \"=\" tra nome e percorso.", "no \"=\" between stem and path."};
  stem = TrimBlanks(line.substr(0, eq));
  value = TrimBlanks(line.substr(eq + 1));
  if (stem.empty()) return {"manca il nome prima di \"=\".", "no stem before \"=\"."};
  if (stem.size() > kMaxStemChars)
    return {"il nome ha pi\x97 di 8 caratteri.", "the stem is longer than 8 characters."};
  if (!std::all_of(stem.begin(), stem.end(), IsStemChar))
    return {"il nome pu\x95 avere solo lettere e cifre.",
            "the stem may hold letters and digits only."};
  if (StemTaken(cfg, stem))
    return {"il nome \x8A gi\x85 usato (albero, directory o file INI).",
            "the stem is used already (tree, directory or INI file)."};
  return {};
}

// Whether two trees would record a place twice: the same folder, or one
// inside the other unless the outer one is shallow (what it holds of other
// trees is never part of it).
bool TreesOverlap(const WatchedDir& a, const WatchedDir& b) {
  const bool aInB = dos::DirectoryWithin(TreePlace(a), TreePlace(b));
  const bool bInA = dos::DirectoryWithin(TreePlace(b), TreePlace(a));
  if (aInB && bInA) return true;
  return (aInB && !b.shallow) || (bInA && !a.shallow);
}

StemLineFault TakeTreeLine(Config& cfg, const std::string& line, bool shallow) {
  std::string stem, path;
  if (const StemLineFault f = TakeStemLine(cfg, line, stem, path); f.italian != nullptr) return f;
  if (cfg.WatchedTrees.size() >= static_cast<std::size_t>(kMaxTrees))
    return {"pi\x97 di 50 alberi.", "more than 50 trees."};
  WatchedDir added{path, stem, {}, shallow};
  dos::DirEntry entry;
  if (path.empty() || !dos::TreeRootLink(path, added.linkTarget).ok() ||
      !dos::EntryOf(TreePlace(added), entry).ok() || !(entry.attr & dos::kAttrDirectory))
    return {"il percorso non \x8A una directory esistente.",
            "the path is not an existing directory."};
  // A place in two trees would be recorded twice, and counted twice.
  for (const WatchedDir& tree : cfg.WatchedTrees)
    if (TreesOverlap(added, tree))
      return {"l'albero si sovrappone a un altro (uguale, dentro o attorno).",
              "the tree overlaps another one (the same, inside or around it)."};
  cfg.WatchedTrees.push_back(std::move(added));
  return {};
}

StemLineFault TakeRegistryLine(Config& cfg, const std::string& line) {
  std::string stem, name;
  if (const StemLineFault f = TakeStemLine(cfg, line, stem, name); f.italian != nullptr) return f;
  if (cfg.RegistryFiles.size() >= static_cast<std::size_t>(kMaxListEntries))
    return {"pi\x97 di 10 file del registro.", "more than 10 registry files."};
  // The file lies in the prefix's root: a bare name, nothing that leads
  // elsewhere.
  if (!IsRegistryFileName(name))
    return {"il nome del file non \x8A un semplice nome di file.",
            "the file name is not a plain file name."};
  cfg.RegistryFiles.push_back({name, stem});
  return {};
}

// Calls take with each line of an optional section (up to an empty line, a
// line that starts with "[" or the end of the file; ";" lines are comments)
// and its number in the file; stops at the first line take refuses.
template <typename Take>
void ReadLinesOfSection(const Config& cfg, const char* header, Take take) {
  dos::TextReader reader;
  Check(reader.Open(ConfigPath(cfg)));
  std::string line;
  int lineNumber = 0;
  bool found = false;
  while (!found && !reader.AtEnd()) {
    Check(reader.ReadLine(line));
    ++lineNumber;
    found = SameText(line, header);
  }
  while (found && !reader.AtEnd()) {
    Check(reader.ReadLine(line));
    ++lineNumber;
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '[') break;
    if (trimmed.front() == ';') continue;
    if (!take(lineNumber, line)) break;
  }
  Check(reader.Close());
}

// A section of "STEM=value" lines read with take; the first refused line is
// the section's refusal.
template <typename Take>
std::optional<ConfigFault> ReadStemSection(Config& cfg, const char* header, Take take) {
  std::optional<ConfigFault> refused;
  ReadLinesOfSection(cfg, header, [&](int lineNumber, const std::string& line) {
    const StemLineFault fault = take(cfg, line);
    if (fault.italian == nullptr) return true;
    refused = LineFault(header, lineNumber, line, fault.italian, fault.english);
    return false;
  });
  return refused;
}

// Reads a two-valued optional section into flag: yes sets it, no clears it.
std::optional<ConfigFault> ReadChoice(const Config& cfg, const Str255& header, const char* yes,
                                      const char* no, bool& flag) {
  int lineNumber = 0;
  const std::optional<Str255> value = SectionValue(cfg, header, &lineNumber);
  if (!value) return std::nullopt;
  const std::string trimmed = TrimBlanks(*value);
  if (SameText(trimmed, yes) || SameText(trimmed, no)) {
    flag = SameText(trimmed, yes);
    return std::nullopt;
  }
  const std::string choices = std::string("\"") + yes + "\" / \"" + no + "\"";
  return LineFault(header, lineNumber, *value, "valori ammessi: " + choices + ".",
                   "allowed values: " + choices + ".");
}

}  // namespace

std::optional<ConfigFault> RequireConfigFile(const Config& cfg, Program program) {
  if (EntryExists(ConfigPath(cfg), dos::kAttrAnyFile)) return std::nullopt;
  ConfigFault fault;
  if (!cfg.ConfigFile.empty()) {
    fault.italian = "Il file delle impostazioni " + cfg.ConfigFile + " non c'\x8A.";
    fault.english = "The settings file " + cfg.ConfigFile + " is not there.";
  } else {
    fault.italian = "Il programma necessita del file UNINSTAL.INI nella sua directory";
    fault.english = program == Program::kSnapshot
                        ? "Program needs UNINSTAL.INI file in its directory."
                        : "Program needs UNINSTAL.INI file in his directory.";
  }
  return fault;
}

std::optional<ConfigFault> ReadSection(Config& cfg, const Str255& header) {
  if (SameText(header, "[NomiFile]")) {
    dos::TextReader reader;
    Check(reader.Open(ConfigPath(cfg)));
    bool found = false;
    std::string line;
    int lineNumber = 0;
    while (!found && !reader.AtEnd()) {
      Check(reader.ReadLine(line));
      ++lineNumber;
      found = SameText(line, header);
    }
    std::optional<ConfigFault> fault = MissingSection(header);
    if (found) {
      CountedReader counted(reader, lineNumber + 1);
      fault = ReadNomiFile(cfg, counted);
    }
    Check(reader.Close());
    return fault;
  }
  const std::optional<Str255> value = SectionValue(cfg, header);
  if (!value) return MissingSection(header);
  if (SameText(header, "[SaveDir]")) {
    cfg.SaveDir = *value;
  } else if (SameText(header, "[Lingua]")) {
    cfg.Language = *value;
  } else if (SameText(header, "[RichiestaNome]")) {
    cfg.AfterRun = *value == "chiesto";
  } else if (SameText(header, "[WinDir]")) {
    cfg.WindowsDir = *value;
  }
  return std::nullopt;
}

bool SaveDirExists(const Config& cfg) { return EntryExists(cfg.SaveDir, dos::kAttrDirectory); }

std::optional<ConfigFault> ReadTrees(Config& cfg) {
  cfg.WatchedTrees.clear();
  std::optional<ConfigFault> fault =
      ReadStemSection(cfg, "[Alberi]", [](Config& c, const std::string& line) {
        return TakeTreeLine(c, line, false);
      });
  if (!fault)
    fault = ReadStemSection(cfg, "[AlberiBassi]", [](Config& c, const std::string& line) {
      return TakeTreeLine(c, line, true);
    });
  if (fault) cfg.WatchedTrees.clear();
  return fault;
}

std::optional<ConfigFault> ReadRegistrySections(Config& cfg) {
  cfg.RegistryFiles.clear();
  cfg.IgnoredKeys.clear();
  if (std::optional<ConfigFault> fault = ReadStemSection(cfg, "[Registro]", TakeRegistryLine)) {
    cfg.RegistryFiles.clear();
    return fault;
  }
  if (cfg.RegistryFiles.empty()) return std::nullopt;
  ReadLinesOfSection(cfg, "[IgnoraChiavi]", [&](int, const std::string& line) {
    cfg.IgnoredKeys.push_back(TrimBlanks(line));
    return true;
  });
  return std::nullopt;
}

std::vector<ConfigFault> ReadPutBackChoices(Config& cfg) {
  cfg.KeepManifest = false;
  cfg.TakeIniLinesOut = false;
  std::vector<ConfigFault> faults;
  if (auto f = ReadChoice(cfg, "[Ripristino]", "si", "no", cfg.KeepManifest)) faults.push_back(*f);
  if (auto f = ReadChoice(cfg, "[RigheIni]", "togli", "lascia", cfg.TakeIniLinesOut))
    faults.push_back(*f);
  if (!faults.empty()) {
    cfg.KeepManifest = false;
    cfg.TakeIniLinesOut = false;
  }
  return faults;
}

std::optional<ConfigFault> ReadSetupChoice(Config& cfg) {
  cfg.TypedSetup = false;
  std::optional<ConfigFault> fault = ReadChoice(cfg, "[Installatore]", "si", "no", cfg.TypedSetup);
  if (fault) cfg.TypedSetup = false;
  return fault;
}

std::optional<ConfigFault> ReadUninstallerWait(Config& cfg) {
  cfg.UninstallerWaitSeconds = Config::kDefaultUninstallerWaitSeconds;
  int lineNumber = 0;
  const std::optional<Str255> value = SectionValue(cfg, "[AttesaDisinstallatore]", &lineNumber);
  if (!value) return std::nullopt;
  std::string number = TrimBlanks(*value);
  const bool seconds = !number.empty() && (number.back() == 's' || number.back() == 'S');
  if (seconds) number.pop_back();
  int n = 0;
  bool ok = !number.empty() && number.size() <= 5;
  for (const char c : number) {
    if (c < '0' || c > '9') ok = false;
    if (ok) n = n * 10 + (c - '0');
  }
  if (!ok || n == 0)
    return LineFault("[AttesaDisinstallatore]", lineNumber, *value,
                     "valori ammessi: minuti da 1 a 99999, o secondi con \"s\" (\"90s\").",
                     "allowed values: minutes from 1 to 99999, or seconds with \"s\" (\"90s\").");
  cfg.UninstallerWaitSeconds = seconds ? n : n * 60;
  return std::nullopt;
}

void ReadWindowsDirQuietly(Config& cfg) {
  std::optional<Str255> value = SectionValue(cfg, "[WinDir]");
  if (!value || *value == "nessuna") value = "C:\\WINDOWS";
  const std::size_t blank = value->find(' ', 1);
  if (blank != std::string::npos) value->resize(blank);
  cfg.WindowsDir = *value;
}

std::optional<ConfigFault> WriteSectionValue(const Config& cfg, const Str255& header,
                                             const Str255& value) {
  const std::string path = ConfigPath(cfg);
  std::uint8_t attr = 0;
  Check(dos::GetAttributes(path, attr));
  // The file is replaced, not rewritten in place: a read-only file must
  // still refuse the change, as a rewrite would.
  if (attr & dos::kAttrReadOnly) RAISE(dos::kAccessDenied.code);

  std::string bytes = ReadWholeFile(path);
  const std::size_t zpos = bytes.find(kEndOfText);
  const std::size_t textEnd = zpos == std::string::npos ? bytes.size() : zpos;
  const std::vector<LineSpan> lines = SplitLines(bytes, textEnd);

  std::size_t headerLine = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineSpan& l = lines[i];
    if (SameText(Cut255(bytes.substr(l.start, l.contentEnd - l.start)), header)) {
      headerLine = i;
      break;
    }
  }
  if (headerLine == lines.size()) return MissingSection(header);

  std::string newValue = value.substr(0, value.find_first_of(std::string("\r\n") + kEndOfText));
  newValue = Cut255(newValue);
  if (headerLine + 1 < lines.size()) {
    const LineSpan& v = lines[headerLine + 1];
    bytes.replace(v.start, v.contentEnd - v.start, newValue);
  } else {
    const LineSpan& h = lines[headerLine];
    if (h.hasLineEnd)
      bytes.insert(h.next, newValue + "\r\n");
    else  // a header that ends the text, perhaps with a CR alone, gets a whole line end
      bytes.replace(h.contentEnd, h.next - h.contentEnd, "\r\n" + newValue + "\r\n");
  }

  // The scratch file stands beside the file it replaces: a rename never
  // crosses directories.
  const std::size_t slash = path.find_last_of('\\');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  WriteReplacement(dir + "UNINSTAL.$$$", path, bytes);
  if (attr & (dos::kAttrHidden | dos::kAttrSystem)) {
    const auto kept = static_cast<std::uint8_t>((attr & (dos::kAttrHidden | dos::kAttrSystem)) |
                                                dos::kAttrArchive);
    Check(dos::SetAttributes(path, kept));
  }
  return std::nullopt;
}

}  // namespace common
