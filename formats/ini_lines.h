// Taking the lines that an installation added out of a live INI file, and
// putting them back: pure text work on the file's bytes, which the callers
// read and replace whole.
//
// The after run's INI results, with every line that the installation added
// marked by a "!", and what a section is, are written down in docs/formats.md.
//
// Taking out removes a recorded line only from the section it was added to
// and only while it is there exactly as recorded; a line added twice is
// taken out twice. A header that the installation made goes only when no
// line is left in its section but blank ones. Every other byte of the file
// stays as it was, line ends included; when the file's last line goes and it
// had no line end, the new last line loses its own, so that the file still
// ends the way it did.
//
// Putting back inserts each line where it stood, in the order of its line
// number: a made header at that line number, moved on past lines of another
// section that now stand there (unless a header of that name is there), a line at its offset in its section (at the section's end when
// the section is shorter now; a section that is gone gets its header again
// at the end of the file). Whether a file has had its lines put back already
// is for the caller to know (the manifest records the file's CRC-32 before
// it is replaced).
// A new line takes the line end of the line before it, or else of the line
// after it, CR LF when neither has one; a line put at the end of a file that ends without a line end ends
// the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A line of the marked copy that carries the mark.
struct AddedIniLine {
  std::string section;  // the section's name (the header's own for a header)
  bool header = false;  // a section header that the installation made
  std::string text;     // the line without its mark
  friend bool operator==(const AddedIniLine&, const AddedIniLine&) = default;
};

// A line as it stood in the file when it was taken out.
struct PlacedIniLine {
  std::string section;
  bool header = false;
  std::uint32_t offset = 0;  // lines after the section's header (0 the first); 0 for a header
  std::uint32_t line = 0;    // the line's number in the file (0 the first)
  std::string text;
  friend bool operator==(const PlacedIniLine&, const PlacedIniLine&) = default;
};

// The marked lines of the after run's copy, in file order.
std::vector<AddedIniLine> AddedLinesOf(const std::vector<std::string>& markedCopy);

struct IniTakeOut {
  std::string bytes;                // the file without the lines taken out
  std::vector<PlacedIniLine> taken;  // in file order
  std::vector<AddedIniLine> kept;    // recorded, but not there as recorded (or a header kept)
};

IniTakeOut TakeOutIniLines(std::string_view file, const std::vector<AddedIniLine>& added);

struct IniPutBack {
  std::string bytes;
  std::vector<PlacedIniLine> placed;   // put back now
  std::vector<PlacedIniLine> already;  // made headers whose section is there again
};

IniPutBack PutBackIniLines(std::string_view file, std::vector<PlacedIniLine> lines);

// True for the bytes of a text in UTF-16 (its byte-order mark, either
// way round): its lines are no lines of bytes, so none is compared, taken
// out or put back.
bool IsUtf16Text(std::string_view bytes);

// The section name of a header line, or nothing for any other line; a
// header without a name ("[ ]") is no header, since the empty name stands for
// the lines before the first header.
bool IniHeaderName(std::string_view line, std::string& name);

}  // namespace common
