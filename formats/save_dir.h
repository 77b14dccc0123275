// The layout of the save directory and of A:: the names of the files that
// the programs keep there, the numbering of installations and the names of
// their record files. Every other file takes these names from here. The
// files themselves (the index, TEMP.DAT, the record names, A:\INST<ext(b)>)
// are written down in docs/formats.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The names of the save directory's own files.
inline constexpr char kIndexName[] = "NOMEINST.DAT";
inline constexpr char kTempName[] = "TEMP.DAT";

// The index and TEMP.DAT of a save directory: saveDir + "\" + the name.
std::string IndexPath(std::string_view saveDir);
std::string TempPath(std::string_view saveDir);

// The highest base number: its result files need b + 2 <= 999.
inline constexpr int kHighestBaseNumber = 997;
// The highest number of a record file: the result files of the highest base.
inline constexpr int kHighestRecordNumber = kHighestBaseNumber + 2;

// The base numbers as a report names them: "1, 4, 7, ... 997".
std::string BaseNumbersText();

// The base number that the number text of an index line or of TEMP.DAT's
// second line stands for: decimal digits after any blanks, nothing after
// them, leading zeros allowed ("0004" is 4). Only 1, 4, 7, ... up to
// kHighestBaseNumber is a base; any other text, and any other number, gives
// nothing: such a line names no installation's records.
std::optional<int> BaseNumberOf(std::string_view numberText);

// The base number of an index line: BaseNumberOf its number text, all that
// comes before the first blank (a line that starts with a blank has none).
std::optional<int> IndexLineBase(std::string_view indexLine);

// n as the three-digit extension of a record file: 1 -> "001", 42 -> "042",
// 517 -> "517". Numbers of 1000 or more give their plain decimal text (the
// numbering never reaches them).
std::string ExtensionText(std::int32_t n);

// A record file's name, stem + "." + ExtensionText(n), and its path in the
// save directory (cut to 255 characters).
std::string RecordName(std::string_view stem, int n);
std::string RecordPath(std::string_view saveDir, std::string_view stem, int n);

// The folder on A: of the installation with base number b: "A:\INST" +
// ExtensionText(b); and the search pattern that finds every such folder.
std::string InstallationFolderOnA(int base);
inline constexpr char kInstallationFoldersOnA[] = "A:\\INST*.*";

}  // namespace common
