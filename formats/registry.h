// Wine's registry files and what an installation changes in them. The
// registry files and the regedit files that hold the changes are written down
// in docs/formats.md.
//
// RegistryFile keeps every line as it was read, so that writing a file back
// changes nothing but what an edit took out or put in. The comparison and
// the edits look keys and values up in hash maps: their cost grows linearly
// with the size of the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The registry types the files name by number.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// A value: its name (empty for the default value "@"), type and data bytes
// (strings as UTF-16LE with their final null).
struct RegistryValue {
  std::u16string name;
  std::uint32_t type = kRegSz;
  std::string data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// Where a file's keys hang: the root key name of a regedit file.
enum class RegistryRoot { kLocalMachine, kCurrentUser, kDefaultUser };
// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" or "HKEY_USERS\.Default".
const char* RootKeyName(RegistryRoot root);

// A fault in a file: the line (from 1) and what is wrong with it.
struct RegistryFault {
  std::size_t line = 0;
  std::string what;
};

// One key of a parsed file. Lines are indexes into RegistryFile::lines.
struct RegistryKey {
  std::u16string path;     // relative to the root, components joined with "\"
  std::size_t headerLine;  // the "[...]" line
  std::size_t endLine;     // one past its last line (the next key's line)
  struct Value {
    RegistryValue value;
    std::size_t firstLine;
    std::size_t endLine;  // one past its last continuation line
  };
  std::vector<Value> values;
};

struct RegistryFile {
  RegistryRoot root = RegistryRoot::kLocalMachine;
  std::vector<std::string> lines;  // every line with its own line end ("\n", "\r\n" or none)
  std::vector<RegistryKey> keys;   // in file order
  // The text as read (or as an edit left it).
  std::string Text() const;
};

// Parses a registry file's text. A wrong header, a key line without its
// closing "]", a value line before any key or that does not hold a whole
// value of one of the forms above, a continuation that runs past the end of
// the text: the fault, and out is left in an unspecified state.
std::optional<RegistryFault> ParseRegistry(std::string_view text, RegistryFile& out);

// The text of a value line in the file's form, without a line end (long hex
// data runs on over lines ending in "\", as Wine writes it).
std::string WineValueText(const RegistryValue& value);

// ---- What an installation changed ----------------------------------------

struct RegistryValueChange {
  RegistryValue value;                  // as the installation left it
  std::optional<RegistryValue> before;  // a changed value: what it was before
};

struct RegistryKeyChange {
  std::u16string path;  // relative to the root
  bool added = false;   // a key the installation made (with all its values)
  std::vector<RegistryValueChange> values;
};

struct RegistryChanges {
  RegistryRoot root = RegistryRoot::kLocalMachine;
  std::vector<RegistryKeyChange> keys;
  bool empty() const { return keys.empty(); }
};

// Key prefixes whose keys and values never count: Wine changes them at every
// start. Each is a path relative to the root, components joined with "\";
// it covers that key and every key below it.
std::vector<std::u16string> WineVolatileKeys(RegistryRoot root);

// Wine's volatile keys and the further prefixes a user gave (UTF-8 lines,
// written as a person writes a key: "HKEY_CURRENT_USER\Software\Temp" or
// "HKCU\Software\Temp" for one root, "Software\Temp" for every root),
// for a file of that root.
std::vector<std::u16string> KeysLeftOut(RegistryRoot root, const std::vector<std::string>& lines);

// Compares two files of the same root key. The result: every key that exists
// after and not before (a key exists when it is listed or a key below it
// is), with all its values; the values that exist after in a key that
// existed before and did not before; the values whose type or data differ
// (with their before value). Values that went away count for nothing. Keys
// at or below one of ignored (paths relative to the root, letters compared
// without case) are left out. Keys in the after file's order, values in each
// key's order.
RegistryChanges CompareRegistry(const RegistryFile& before, const RegistryFile& after,
                                const std::vector<std::u16string>& ignored);

// A file read for the comparison alone, at scale (registry files of tens of
// MB): its keys are found and every line is checked as ParseRegistry checks
// it, but nothing is kept of it beyond where each key's lines lie in text,
// which must outlive the scan. ScanRegistry gives ParseRegistry's fault for
// the same text.
struct RegistryScan {
  struct Key {
    std::uint64_t hash = 0;     // of the path with the letters A to Z folded
    std::size_t pathBegin = 0;  // the escaped path between "[" and "]" in text
    std::size_t pathEnd = 0;
    std::size_t bodyBegin = 0;  // the lines after the key line, up to the next key line
    std::size_t bodyEnd = 0;
    std::size_t bodyLine = 0;   // the index of the body's first line
    std::uint32_t foldedLength = 0;  // the path's length in UTF-16 units
    bool plain = false;  // the path is ASCII, its only escape the doubled backslash
  };
  RegistryRoot root = RegistryRoot::kLocalMachine;
  std::string_view text;
  std::vector<Key> keys;  // in file order
};
std::optional<RegistryFault> ScanRegistry(std::string_view text, RegistryScan& out);

// CompareRegistry on scanned files: the same changes, found in time linear
// in the files' size. Keys whose lines after the key line are the same bytes
// in both files are passed over without reading their values.
RegistryChanges CompareRegistry(const RegistryScan& before, const RegistryScan& after,
                                const std::vector<std::u16string>& ignored);

// The changes as a regedit file (the form above), and back. ReadRegistryChanges
// accepts UTF-16LE with its byte order mark or plain 8-bit text, CR LF or LF;
// a file of another root than root, or that does not parse, gives the fault,
// and so does an added key above a key that the file calls existing (what
// the installation made cannot have held what was there before): the fault
// names the added key's line. keyLines, when given, receives the line of
// each key of out.
std::string RegeditText(const RegistryChanges& changes);
std::optional<RegistryFault> ReadRegistryChanges(std::string_view text, RegistryChanges& out,
                                                 std::vector<std::size_t>* keyLines = nullptr);

// The first key that changes calls added and that before holds (lists, or
// holds through a key below it): its index in changes.keys. A key that was
// there before the installation is not the installation's to take.
std::optional<std::size_t> AddedKeyHeldBefore(const RegistryChanges& changes,
                                              const RegistryFile& before);

// A value's data as a regedit file writes it, after the "=" ("text" with
// "\" and quotes escaped, dword:0000002a, hex:01,02, hex(2):...; UTF-8, one
// line), and its whole line ("Name"=... or @=...).
std::string RegeditDataText(const RegistryValue& value);
std::string RegeditValueText(const RegistryValue& value);

// ---- Edits on a parsed file ----------------------------------------------

// Takes what changes names out of file: added keys and the values listed
// in them, added values; changed values get their before value back (a
// value or key that is gone is made again; a value that holds its before
// value already is left alone, so that a removal done twice takes nothing
// the second time). A key below an added key that changes does not list,
// or a value in an added key that it does not list, was put there by
// something else: it stays, and so does every key above it (only the
// listed values leave those); kept receives their paths ("key" for the
// outermost such key, "key\name" for a value). A key that exists only
// through an added key below it (Wine writes no line for a key without
// values that has subkeys) is listed again, empty. taken receives what was
// taken out as it stood, in the same form (its changed values hold the
// value they had, and as before the one put in), and changedSince the
// paths ("key" or "key\name") of keys and values that were no longer as
// changes names them. Every other line of file stays as it was, and the
// lines put in end as the file's do (CR LF or LF). Keys made again get
// nowUnixSec as their time stamp. A fault only when the edited text does
// not parse (then file is as it was).
std::optional<RegistryFault> RemoveChanges(RegistryFile& file, const RegistryChanges& changes,
                                           RegistryChanges& taken,
                                           std::vector<std::u16string>& changedSince,
                                           std::int64_t nowUnixSec,
                                           std::vector<std::u16string>* kept = nullptr);

// Puts changes into file: added keys are made (a key that exists keeps its
// lines and gets the values), values set to the changes' value, the lines
// put in ending as the file's do. Keys made get nowUnixSec as their time
// stamp. A fault as for RemoveChanges.
std::optional<RegistryFault> PutBackChanges(RegistryFile& file, const RegistryChanges& changes,
                                            std::int64_t nowUnixSec);

// True for a name that can stand for a registry file in the Wine prefix's
// root, in UNINSTAL.INI and in a manifest: a bare file name
// (IsBareFileName) without "<", ">", "|" or a quote, so that it can reach
// no other directory.
bool IsRegistryFileName(std::string_view name);

// UTF-16 to UTF-8 and back (an unpaired surrogate passes as its own three
// bytes), for reports and tests.
std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view utf8);

}  // namespace common
