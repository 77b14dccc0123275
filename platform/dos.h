// The DOS machine: drives, paths, files, text lines, attributes, directory
// searches, the verify flag, the environment and the program's own path.
//
// Everything here speaks DOS: paths are CP437 byte strings with backslashes
// ("C:\WINDOWS\WIN.INI"), results are DOS error numbers (DosError), and a
// caller never sees errno or a host path. The host side lives in
// dos_posix.cpp (errno, drives, switches) and, one noun a file, in
// dos_paths.cpp, dos_files.cpp, dos_attributes.cpp and dos_search.cpp;
// host::FromErrno is the one place that turns errno into a DOS number.
//
// Drives are mapped the way Wine maps them: the prefix is $WINEPREFIX (or
// ~/.wine), drive X: is <prefix>/dosdevices/x:, Z: is "/" unless mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A DOS error number: 0 is success, 1..99 DOS errors, 101..106 file-use
// failures (101: a write delivered fewer bytes, as on a full disk),
// 150 + n critical error n (150 write-protected, 152 drive not ready),
// 162 general failure (EIO).
struct DosError {
  std::uint16_t code = 0;
  constexpr DosError() = default;
  constexpr explicit DosError(std::uint16_t c) : code(c) {}
  constexpr bool ok() const { return code == 0; }
  constexpr explicit operator bool() const { return code != 0; }  // true on failure
  friend constexpr bool operator==(DosError a, DosError b) = default;
};

inline constexpr DosError kOk{};
inline constexpr DosError kFileNotFound{2};
inline constexpr DosError kPathNotFound{3};
inline constexpr DosError kTooManyOpenFiles{4};
inline constexpr DosError kAccessDenied{5};
inline constexpr DosError kInvalidHandle{6};
inline constexpr DosError kInvalidDrive{15};
inline constexpr DosError kNotSameDevice{17};
inline constexpr DosError kNoMoreFiles{18};
inline constexpr DosError kDiskWriteFault{101};
inline constexpr DosError kFileNotOpen{103};
inline constexpr DosError kWriteProtected{150};
inline constexpr DosError kDriveNotReady{152};
inline constexpr DosError kGeneralFailure{162};

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrAnyFile = 0x3F;  // search mask 63

// ---- The machine ---------------------------------------------------------

// A drive: a letter and the host directory that stands for its root.
struct Drive {
  char letter = 'C';           // upper case
  std::filesystem::path root;  // host directory (the dosdevices entry resolved)
};

// Sets the Wine-style prefix that holds dosdevices/. Called once at start by
// the programs (from $WINEPREFIX or ~/.wine); tests point it at a fixture.
// Clears the cached drive map; the current drive stays as set.
void SetPrefix(const std::filesystem::path& prefix);
// The prefix from the environment: $WINEPREFIX, else $HOME/.wine.
std::filesystem::path DefaultPrefix();
// The prefix in use: the one SetPrefix set, else DefaultPrefix().
const std::filesystem::path& Prefix();
// The drive map as it stands now (letters that have a dosdevices entry,
// plus Z: when the prefix does not map it). A target that is missing still
// counts: that drive answers 152.
std::vector<Drive> Drives();

// The current drive ('C' unless set); a path without a drive letter is taken
// from this drive, and a path without a leading backslash from its root.
void SetCurrentDrive(char letter);
char CurrentDrive();

// ---- Names ---------------------------------------------------------------
//
// Host names are bytes (UTF-8 as a rule), DOS names CP437 bytes. A host name
// is plain when all of it has a CP437 form (cp437::FromUtf8) and that form
// holds no separator and no character invalid in a DOS name; its DOS name is
// that form. Any other host name is given its DOS name by escaping: each
// offending character -- a UTF-8 sequence with no CP437 form, a byte that is
// not UTF-8, a control byte 0x00-0x1F or 0x7F, or one of \ / : * ? " < > | --
// is written as '|', the upper-case hex of its host bytes, and '|'; the rest
// of the name keeps its CP437 bytes. So host "\xC5\x91.dll" ("o" with a double
// acute) is DOS "|C591|.dll", host "a\nb" is "a|0A|b", and 日本.dll is
// "|E697A5||E69CAC|.dll". '|' is never part of a plain DOS name, so a name
// maps back to the very same host bytes.
//
// Searches give such names in escaped form, and a pattern is matched against
// that form ("*.DLL" finds "|C591|.dll"). Every call that takes a path accepts
// escapes in any component: an escape stands for its bytes exactly (upper-case
// hex digits, two a byte), the plain parts around it match without case as
// always. An escape that is malformed or stands for NUL or '/', or a name
// that escapes spell as "." or "..", is an invalid name. DosPathOf and
// OwnPath give escaped forms too. The 255-character limits apply to the
// escaped form.

// A DOS name or path as the screen shows it: each escape replaced by one
// stand-in character, kStandIn (CP437 254, a small square).
inline constexpr char kStandIn = '\xFE';
std::string ShownName(const std::string& dosText);

// Resolves a DOS path to the host path it stands for, with DOS rules: "/" and
// "\" separate, doubled separators count as one, "." and ".." are resolved
// and clamped at the drive root, each existing component is matched without
// case (escapes exactly, see Names); a missing last component keeps the
// spelling given. The result never
// lies outside the drive's root (symlinks included). Errors: 15 (no such
// drive), 152 (drive target missing), 3 (a directory on the way is missing or
// a component is invalid), 2 (invalid file name).
DosError HostPath(const std::string& dosPath, std::filesystem::path& hostOut);

// The DOS path of a host path through the drive map (longest matching drive
// root first, letters before Z:), for example "C:\SVELTIX\SVELTIX.EXE".
std::optional<std::string> DosPathOf(const std::filesystem::path& host);

// The running program's own full DOS path (from /proc/self/exe).
std::string OwnPath();

// ---- Files ---------------------------------------------------------------

// kAppend: for writing, every write at the file's end.
enum class OpenMode { kRead, kReadWrite, kAppend };

class MappedFile;

// A DOS file handle. Closed by Close() or, without a report, by the destructor.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to n bytes; got is 0 at the end of the file.
  DosError Read(void* buffer, std::size_t n, std::size_t& got);
  // Writes n bytes; when fewer can be written (disk full) the result is 101
  // and put tells how many went out.
  DosError Write(const void* buffer, std::size_t n, std::size_t& put);
  // Copies up to n bytes from source's position to this file's position
  // inside the kernel (the file system's own copy or a shared extent where
  // it has one), no byte passing through the process; got tells how many, 0
  // at the source's end. False, with nothing copied, where the kernel does
  // not copy between the two (another file system, a kernel or file system
  // without the call) or the call fails: the caller then copies on through
  // a buffer from where both files stand, whose reads and writes meet and
  // report any real fault. The file counts as written, as after Write.
  bool CopyFrom(File& source, std::size_t n, std::size_t& got);
  // Closes the handle; with the verify flag on, the data is flushed first.
  DosError Close();
  // Closes the handle without flushing, whatever the verify flag: for files
  // that FlushDrive makes durable together later.
  DosError CloseUnflushed();

 private:
  friend DosError OpenFile(const std::string&, OpenMode, File&);
  friend DosError CreateFile(const std::string&, File&);
  friend class HeldEntry;
  friend DosError MapFile(const std::string&, MappedFile&);
  int fd_ = -1;
  bool written_ = false;  // the archive record is dropped at the first write
  bool madeHere_ = false;  // created by this handle: it never had a record
};

// A file's bytes in place, for reading alone: mapped from the page cache,
// so that nothing is copied into the process, or read whole where the file
// cannot be mapped. Only for files that nothing changes while they are seen
// (the program's own copies in its save directory): a file cut short
// meanwhile would end the process.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  std::string_view Bytes() const { return bytes_; }

 private:
  friend DosError MapFile(const std::string&, MappedFile&);
  void Release();
  void* map_ = nullptr;
  std::size_t mapBytes_ = 0;
  std::string read_;  // the bytes, where the file was read instead
  std::string_view bytes_;
};

// Maps (or reads) the whole file: as OpenFile for reading gives, 2 for a
// missing file, 5 for a directory; a failing read gives its code.
DosError MapFile(const std::string& path, MappedFile& out);

// Opens an existing file. kReadWrite and kAppend need write access (a read-only file
// gives 5). A directory gives 5, a missing file 2.
DosError OpenFile(const std::string& path, OpenMode mode, File& out);
// Creates a file or truncates an existing one, open for reading and writing.
// A new file keeps the name as given and has the archive attribute.
DosError CreateFile(const std::string& path, File& out);

// Deletes a file: 2 when missing, 5 for a directory or a read-only file.
DosError DeleteFile(const std::string& path);
// Renames (or moves within a drive) a file or directory: 2 when `from` is
// missing, 5 when `to` exists already, 17 across drives.
DosError RenameFile(const std::string& from, const std::string& to);
// 5 when the entry exists already.
DosError MakeDirectory(const std::string& path);
// 3 when missing, 5 when not empty or a drive root.
DosError RemoveDirectory(const std::string& path);

// Waits until everything written to the file system that holds path (an
// existing file or directory) is on its medium: the data and the names of
// every file made, renamed or deleted there, in one flush however many.
DosError FlushDrive(const std::string& path);

// The free room of the file system that holds path (an existing file or
// directory): its free bytes for this user and the size of its blocks, in
// which every file takes its room. 150 when it cannot be written (mounted
// read-only), 5 when this user may not write there; the room is told then
// too.
DosError DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& blockBytes);

// The size of an existing file (no search needed).
DosError FileSize(const std::string& path, std::uint64_t& sizeOut);

// ---- Text files ----------------------------------------------------------

inline constexpr std::size_t kMaxLine = 255;

// Reads and writes on a TextReader/TextWriter that is not open give 103.
//
// Reads a text file line by line: CR LF and LF both end a line, a line longer
// than 255 characters gives its first 255 and the rest is skipped. Reading at
// the end gives an empty line and sets AtEnd(). A ^Z (26) byte ends the text.
class TextReader {
 public:
  DosError Open(const std::string& path);
  // Reads the next line (without its end); at the end of the file the line is
  // empty and the result is success.
  DosError ReadLine(std::string& line);
  // Reads one character of the current line; at a line end it gives CR (13)
  // and LF (10) as they stand, at the end of the file 26.
  DosError ReadChar(char& c);
  bool AtEnd();  // true when no character is left
  DosError Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  DosError Fill();
  File file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
};

// Writes a text file: every WriteLine ends with CR LF.
class TextWriter {
 public:
  DosError Create(const std::string& path);  // create or truncate
  DosError Write(const std::string& text);
  DosError WriteLine(const std::string& line);
  DosError Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  DosError Flush();
  File file_;
  std::string pending_;
};

// ---- Attributes ----------------------------------------------------------

// The attribute byte of a file or directory. Kept in the xattr user.DOSATTRIB
// as Wine writes it; read-only is the lack of write permission; archive is
// reported set when the file was written since SetAttributes last cleared it.
//
// A symbolic link is an entry of its own directory, and its attributes are
// its own, never its target's: Linux keeps no user xattrs on a link, so a
// link to a file always reads 32 (archive) and a link to a directory 16, in
// GetAttributes, EntryOf and the searches alike (its type and size are those
// of what it leads to). Nothing is ever read from or written to the target.
DosError GetAttributes(const std::string& path, std::uint8_t& attrOut);
// Sets the attribute byte (the directory bit is ignored). A file system
// without user xattrs gives 5. On a symbolic link nothing is written: a byte
// that a link has anyway (archive set or cleared, no other bit) succeeds, and
// one that asks for read-only, hidden or system gives 5.
DosError SetAttributes(const std::string& path, std::uint8_t attr);

// ---- Directory search ----------------------------------------------------

// One directory search, find first then find next. Every entry of the
// directory is found, under its DOS name (see Names). Entries come in a stable
// order (names compared without case); "." and ".." come first, except at a
// drive root. Mask 32 (or any mask without 2, 4, 16) gives ordinary files only;
// 63 gives everything. "*.*" matches every name; text after a blank in the
// pattern is ignored.
struct DirEntry {
  std::string name;  // the entry's DOS name (see Names: escaped when not plain)
  std::uint8_t attr = 0;
  std::uint64_t size = 0;
};

struct SearchRec : DirEntry {
  // private to the search: every match, found at FindFirst, in order
  std::vector<DirEntry> matches;
  std::size_t next = 0;
};

// One entry looked up by its exact name (never as a pattern: "*", "?" and
// blanks are taken as they stand): its attributes and, for a file, its size,
// with one resolution of the path. The name is the path's last component.
DosError EntryOf(const std::string& path, DirEntry& entryOut);

// Gives the first match, or 18 when nothing in the directory matches, 3 when
// the directory is missing, 15 / 152 for the drive.
DosError FindFirst(const std::string& pattern, std::uint8_t mask, SearchRec& rec);
// Gives the next match, or 18.
DosError FindNext(SearchRec& rec);

// ---- Machine-wide switches -----------------------------------------------

// The verify flag: when on, every file written is flushed to its medium
// before it is closed.
void SetVerify(bool on);
bool Verify();

// ---- Ctrl-Break ----------------------------------------------------------

// Installs the handler that raises the break flag on Ctrl-C (SIGINT) and
// on a hang-up of the terminal (SIGHUP).
void InstallBreakHandler();
// True once Ctrl-C was pressed; TakeBreak() reads and clears it.
bool BreakPending();
bool TakeBreak();
void RaiseBreak();  // for tests and for the terminal's own ^C key

}  // namespace dos
