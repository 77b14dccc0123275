#include "common/window.h"

#include <array>
#include <string>

namespace common {
namespace {

// Frame characters, one row per element, one column per style 0 to 4.
enum Element { kTopLeft, kTopRight, kBottomLeft, kBottomRight, kVertical, kHorizontal };
constexpr std::array<std::array<std::uint8_t, 5>, 6> kFrame = {{
    {32, 201, 213, 214, 218},
    {32, 187, 184, 183, 191},
    {32, 200, 212, 211, 192},
    {32, 188, 190, 189, 217},
    {32, 186, 179, 186, 179},
    {32, 205, 205, 196, 196},
}};

constexpr char kTooSmall[] = "ERRORE IN PROCEDURA \"FINESTRA\": E' TROPPO PICCOLA!";
constexpr char kTitleTooLong[] = "errore";

void Put(screen::Screen& scr, int column, int row, std::uint8_t ch) {
  scr.MoveCursor(column, row);
  scr.WriteChar(static_cast<char>(ch));
}

void Run(screen::Screen& scr, int row, int first, int last, std::uint8_t ch) {
  for (int col = first; col <= last; ++col) Put(scr, col, row, ch);
}

}  // namespace

void FINESTRA(screen::Screen& scr, int left, int top, int right, int bottom, int style,
              int frameText, int frameBack, int insideText, int insideBack, Str255 title) {
  // The arguments are 16-bit values; the inner sizes are worked out in 16 bits.
  const auto l = static_cast<std::int16_t>(left), t = static_cast<std::int16_t>(top);
  const auto r = static_cast<std::int16_t>(right), b = static_cast<std::int16_t>(bottom);
  const auto innerWidth = static_cast<std::int16_t>(r - l - 1);
  const auto innerHeight = static_cast<std::int16_t>(b - t - 1);
  if (innerWidth < 6 || innerHeight < 1) {
    scr.WriteText(kTooSmall);
    scr.EndLine();
    return;
  }
  if (title.size() > static_cast<std::size_t>(innerWidth)) title = kTitleTooLong;
  const int length = static_cast<int>(title.size());
  const int pad = (innerWidth - length) / 2;

  // A style outside the table draws a blank frame.
  const std::size_t s = style >= 0 && style <= 4 ? static_cast<std::size_t>(style) : 0;
  auto glyph = [&](Element e) { return kFrame[static_cast<std::size_t>(e)][s]; };

  scr.SetTextColour(static_cast<std::int16_t>(frameText));
  scr.SetBackground(static_cast<std::int16_t>(frameBack));
  Put(scr, l, t, glyph(kTopLeft));
  Put(scr, r, t, glyph(kTopRight));
  Put(scr, l, b, glyph(kBottomLeft));
  Put(scr, r, b, glyph(kBottomRight));
  Run(scr, t, l + 1, l + pad, glyph(kHorizontal));
  scr.MoveCursor(l + pad + 1, t);
  scr.WriteText(title);
  Run(scr, t, l + pad + length + 1, r - 1, glyph(kHorizontal));
  Run(scr, b, l + 1, r - 1, glyph(kHorizontal));
  for (int row = t + 1; row <= b - 1; ++row) {
    Put(scr, l, row, glyph(kVertical));
    Put(scr, r, row, glyph(kVertical));
  }

  scr.SetWindow(l + 1, t + 1, r - 1, b - 1);
  scr.SetBackground(static_cast<std::int16_t>(insideBack));
  scr.SetTextColour(static_cast<std::int16_t>(insideText));
  scr.ClearWindow();
}

void CenterLine(screen::Screen& scr, const Str255& text) {
  // Worked out on 16-bit unsigned values, only the low byte is a column: a
  // text of 79 characters or more gives a column that no window has.
  const auto column16 = static_cast<std::uint16_t>(80 - static_cast<int>(text.size()));
  const int column = static_cast<std::uint16_t>(column16 / 2) & 0xFF;
  scr.MoveCursor(column, scr.CursorRow());
  scr.WriteText(text);
  scr.EndLine();
}

void ProgressBar(screen::Screen& scr, std::int32_t percent, std::int16_t width) {
  // A width outside 1 to 100 has no step (100 div width would be 0 or
  // undefined): nothing is drawn.
  if (width < 1 || width > 100) return;
  const int column = scr.CursorColumn(), row = scr.CursorRow();
  scr.SetTextColour(screen::kGreen);
  scr.WriteText(std::string(static_cast<std::size_t>(width), static_cast<char>(177)));
  scr.SetTextColour(screen::kYellow);
  scr.MoveCursor(column, row);
  if (percent < 0 || percent > 100) return;
  const std::int32_t step = 100 / width;
  const std::int32_t blocks = percent / step;
  scr.WriteText(std::string(static_cast<std::size_t>(blocks), static_cast<char>(219)));
  scr.MoveCursor(width + 1, scr.CursorRow());
  scr.SetTextColour(screen::kLightGrey);
  scr.WriteNumber(percent);
  scr.WriteChar('%');
  scr.MoveCursor(column, row);
}

}  // namespace common
