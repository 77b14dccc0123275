// Reading the screen model in tests: rows as text (UTF-8 glyphs, so an
// expected frame can be written as "╔══╗") and colours as runs of PC
// attributes, so a screen compares as text plus colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen.h"

namespace test {

// Screen row `row` (1-based) as UTF-8 glyphs, trailing blanks removed.
std::string TextRow(const screen::Screen& scr, int row);
// Every row, trailing blanks removed; rows from `firstRow` to `lastRow`
// (0 = the last row of the screen).
std::vector<std::string> TextRows(const screen::Screen& scr, int firstRow = 1, int lastRow = 0);
// `length` cells from (column, row) as UTF-8 glyphs, blanks kept.
std::string TextAt(const screen::Screen& scr, int column, int row, int length);

// The attributes of a row as runs "<attr in hex>x<count>", from column
// `first` to column `last`: "1Ex78" is 78 cells of yellow on blue;
// "07x1 1Ex78 07x1" a row with the two outer cells left light grey on black.
std::string ColourRuns(const screen::Screen& scr, int row, int first = 1,
                       int last = screen::kColumns);

// Where `text` (UTF-8) first appears on the screen, as (column, row),
// looking row by row.
std::optional<std::pair<int, int>> Find(const screen::Screen& scr, const std::string& text);

// The whole screen as text rows joined by '\n' (for failure messages).
std::string Dump(const screen::Screen& scr);

}  // namespace test
