// A test-only program over the screen layer: a frame, every colour, the
// glyphs of the control codes, a progress bar, then an echo of each key
// read ("key 0 72") until "q". With the argument "line" it reads a line
// instead and echoes it ("line <text>"); with "hidden" the cursor is hidden
// for the run. Ends with "BYE"; a run-time failure ends with its code as the
// exit status (255 for Ctrl-C).

#include <cstdio>
#include <cstring>
#include <string>

#include "common/window.h"
#include "platform/run_error.h"
#include "platform/screen.h"

namespace {

void Pattern(screen::Screen& scr) {
  common::FINESTRA(scr, 2, 2, 79, scr.RowsMinusOne(), 1, 14, 1, 15, 1, "probe");
  // Row 1: text colours 0-15 on black, then backgrounds 0-7 under white.
  scr.SetBackground(0);
  for (int colour = 0; colour < 16; ++colour) {
    scr.SetTextColour(colour);
    scr.WriteChar(static_cast<char>('A' + colour));
  }
  scr.SetTextColour(15);
  scr.WriteText("    ");
  for (int colour = 0; colour < 8; ++colour) {
    scr.SetBackground(colour);
    scr.WriteChar(static_cast<char>('a' + colour));
  }
  scr.SetBackground(1);
  scr.EndLine();
  // Row 2: every byte below 32 that is written (7, 8, 10 and 13 act), and 127.
  std::string codes;
  for (int b = 1; b < 32; ++b)
    if (b != 7 && b != 8 && b != 10 && b != 13) codes.push_back(static_cast<char>(b));
  codes.push_back(static_cast<char>(127));
  scr.WriteText(codes);
  scr.EndLine();
  // Row 3: the progress bar, then blinking text on row 4.
  common::ProgressBar(scr, 50, 30);
  scr.SetTextColour(15);
  scr.EndLine();
  scr.SetTextColour(14 + 16);
  scr.WriteText("BLINK");
  scr.SetTextColour(15);
  scr.EndLine();
  scr.WriteText("READY");
  scr.EndLine();
}

int Run(screen::Screen& scr, bool lineMode) {
  Pattern(scr);
  if (lineMode) {
    const std::string line = scr.ReadLine();
    scr.EndLine();
    scr.WriteText("line " + line);
    scr.EndLine();
  } else {
    for (;;) {
      const std::uint8_t ch = scr.ReadKey();
      scr.WriteText("key ");
      scr.WriteNumber(ch);
      if (ch == 0) {
        scr.WriteText(" ");
        scr.WriteNumber(scr.ReadKey());
      }
      scr.EndLine();
      if (ch == 'q') break;
    }
  }
  scr.WriteText("BYE");
  scr.EndLine();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool lineMode = argc > 1 && std::strcmp(argv[1], "line") == 0;
  const bool hidden = argc > 1 && std::strcmp(argv[1], "hidden") == 0;
  int endStatus = 0;
  auto backend = screen::MakeTerminalBackend(endStatus);
  if (!backend) return endStatus;
  screen::Screen scr(*backend);
  if (hidden) scr.CursorHidden();
  try {
    const int status = Run(scr, lineMode);
    if (hidden) scr.CursorNormal();
    return status;
  } catch (const dos::RunError& e) {
    return e.Code();
  }
}
