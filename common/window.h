// Framed windows and the centred line and progress bar drawn on the screen.
#pragma once

#include <cstdint>

#include "common/support.h"
#include "platform/screen.h"

namespace common {

// Draws a framed box with the title centred in its top side and makes its
// inside the current window, cleared in the inside colours, cursor at (1,1).
// Coordinates are screen coordinates (the caller has the window at (1,1)).
// A box with inner width below 6 or inner height below 1 draws nothing and
// writes the error line instead. Styles 0 (blank) to 4; any other style
// draws a blank frame.
void FINESTRA(screen::Screen& scr, int left, int top, int right, int bottom, int style,
              int frameText, int frameBack, int insideText, int insideBack, Str255 title);

// Writes text centred on an 80-column line (column worked out for 80
// columns whatever the window), then ends the line.
void CenterLine(screen::Screen& scr, const Str255& text);

// Draws the copy's progress bar of `width` cells at the cursor and the
// percentage after it; the cursor returns to where it was. A width
// outside 1 to 100 draws nothing.
void ProgressBar(screen::Screen& scr, std::int32_t percent, std::int16_t width);

}  // namespace common
