/*
 * Turns screen cells into UTF-8 text and colour summaries that tests can compare. Columns and rows
 * count from 1, and the row, search and dump helpers all get their text through TextAt().
 */
#include "tests/support/screen_text.h"

#include <cstdio>

#include "platform/cp437.h"

namespace test {
namespace {

}  // namespace

std::string TextAt(const screen::Screen& scr, int column, int row, int length) {
  std::string out;
  // Stops at the right edge, so a length that is too long gives a shorter text.
  for (int col = column; col < column + length && col <= scr.Columns(); ++col)
    cp437::AppendUtf8(out, cp437::Glyph(scr.At(col, row).ch));
  return out;
}

std::string TextRow(const screen::Screen& scr, int row) {
  std::string out = TextAt(scr, 1, row, scr.Columns());
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> TextRows(const screen::Screen& scr, int firstRow, int lastRow) {
  if (lastRow == 0) lastRow = scr.Rows();
  std::vector<std::string> rows;
  for (int row = firstRow; row <= lastRow; ++row) rows.push_back(TextRow(scr, row));
  return rows;
}

// Three cells of attribute 1F followed by two of 07 give "1Fx3 07x2". Unlike in TextAt(), last is
// not cut to the screen's width.
std::string ColourRuns(const screen::Screen& scr, int row, int first, int last) {
  std::string out;
  int col = first;
  while (col <= last) {
    const std::uint8_t attr = scr.At(col, row).attr;
    int count = 0;
    while (col <= last && scr.At(col, row).attr == attr) {
      ++count;
      ++col;
    }
    char run[16];
    std::snprintf(run, sizeof run, "%s%02Xx%d", out.empty() ? "" : " ", attr, count);
    out += run;
  }
  return out;
}

// Returns column first, then row, for the topmost and then leftmost match; a text that wraps onto
// the next row is not found.
std::optional<std::pair<int, int>> Find(const screen::Screen& scr, const std::string& text) {
  for (int row = 1; row <= scr.Rows(); ++row) {
    // Columns are counted in cells, so walk the row cell by cell.
    for (int col = 1; col <= scr.Columns(); ++col) {
      const std::string rest = TextAt(scr, col, row, scr.Columns() - col + 1);
      if (rest.rfind(text, 0) == 0) return std::make_pair(col, row);
    }
  }
  return std::nullopt;
}

std::string Dump(const screen::Screen& scr) {
  std::string out;
  for (int row = 1; row <= scr.Rows(); ++row) {
    out += TextRow(scr, row);
    out += '\n';
  }
  return out;
}

}  // namespace test
