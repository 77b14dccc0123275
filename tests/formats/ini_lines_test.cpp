// Taking an installation's INI lines out of a live file and putting them
// back: the marked copy read, each line out of its own section only while it
// is there as recorded, every other byte kept, and the put-back restoring the
// file byte for byte.
#include "formats/ini_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::AddedIniLine;

struct Case {
  const char* what;
  std::vector<std::string> marked;  // the after run's copy
  std::string live;                 // the file when the removal runs
  std::string out;                  // the file after the take-out
  std::vector<std::string> kept;    // recorded lines not taken out
};

const Case kCases[] = {
    {"a line in an existing section and a section the installation made",
     {"[windows]", "load=", "!run=DRAW.EXE", "device=x", "[fonts]", "!Draw=DRAW.FON", "![DrawPad]",
      "!Color=1", "!Size=2"},
     "[windows]\r\nload=\r\nrun=DRAW.EXE\r\ndevice=x\r\n[fonts]\r\nDraw=DRAW.FON\r\n[DrawPad]\r\nColor="
     "1\r\nSize=2\r\n",
     "[windows]\r\nload=\r\ndevice=x\r\n[fonts]\r\n",
     {}},
    {"a line added twice is taken out twice, a third copy stays",
     {"[windows]", "!run=A", "!run=A", "load="},
     "[windows]\r\nrun=A\r\nrun=A\r\nload=\r\nrun=A\r\n",
     "[windows]\r\nload=\r\nrun=A\r\n",
     {}},
    {"only in the section it was added to",
     {"[a]", "!x=1", "[b]", "y=2"},
     "[a]\r\n[b]\r\ny=2\r\nx=1\r\n",
     "[a]\r\n[b]\r\ny=2\r\nx=1\r\n",
     {"x=1"}},
    {"a line changed since is kept and reported",
     {"[windows]", "!run=DRAW.EXE"},
     "[windows]\r\nrun=DRAW.EXE /min\r\n",
     "[windows]\r\nrun=DRAW.EXE /min\r\n",
     {"run=DRAW.EXE"}},
    {"a made section that now holds a line of someone else keeps its header",
     {"[old]", "![DrawPad]", "!Color=1"},
     "[old]\r\n[DrawPad]\r\nColor=1\r\nUser=me\r\n",
     "[old]\r\n[DrawPad]\r\nUser=me\r\n",
     {"[DrawPad]"}},
    {"a file without a final line end keeps ending without one",
     {"[a]", "x=1", "!y=2"},
     "[a]\r\nx=1\r\ny=2",
     "[a]\r\nx=1",
     {}},
    {"LF line ends and a section name in other letters",
     {"[Windows]", "!run=A"},
     "[WINDOWS ]\nrun=A\nz=1\n",
     "[WINDOWS ]\nz=1\n",
     {}},
    {"lines before the first header",
     {"!top=1", "[a]"},
     "top=1\r\n[a]\r\n",
     "[a]\r\n",
     {}},
    {"a nameless header is no header: its lines stay in the section before it",
     {"!top=1", "[ ]", "!x="},
     "top=1\r\n[ ]\r\nx=\r\ny=2\r\n",
     "[ ]\r\ny=2\r\n",
     {}},
};

TEST(IniLines, TakeOutAndPutBack) {
  for (const Case& c : kCases) {
    const std::vector<AddedIniLine> added = common::AddedLinesOf(c.marked);
    const common::IniTakeOut out = common::TakeOutIniLines(c.live, added);
    EXPECT_EQ(out.bytes, c.out) << c.what;
    std::vector<std::string> kept;
    for (const auto& k : out.kept) kept.push_back(k.text);
    EXPECT_EQ(kept, c.kept) << c.what;

    // Back in, the file is the one the take-out found, byte for byte.
    const common::IniPutBack back = common::PutBackIniLines(out.bytes, out.taken);
    EXPECT_EQ(back.bytes, c.live) << c.what;
    EXPECT_EQ(back.placed.size(), out.taken.size()) << c.what;
  }
}

TEST(IniLines, MarkedCopyGivesEachLineItsSection) {
  const std::vector<AddedIniLine> added =
      common::AddedLinesOf({"!top", "[a]", "!x", "![b]", "!y", "  [ c ]  ", "!", "z"});
  const std::vector<AddedIniLine> expected = {{"", false, "top"},
                                              {"a", false, "x"},
                                              {"b", true, "[b]"},
                                              {"b", false, "y"},
                                              {"c", false, ""}};
  EXPECT_EQ(added, expected);
}

TEST(IniLines, PutBackIntoAFileChangedSince) {
  // Taken out of "[a]\r\nx=1\r\nnew=1\r\n[DrawPad]\r\nc=1\r\n"; since then a
  // line came before it and the user removed section [a] altogether.
  const common::IniTakeOut out = common::TakeOutIniLines(
      "[a]\r\nx=1\r\nnew=1\r\n[DrawPad]\r\nc=1\r\n",
      common::AddedLinesOf({"[a]", "x=1", "!new=1", "![DrawPad]", "!c=1"}));
  ASSERT_EQ(out.bytes, "[a]\r\nx=1\r\n");
  const common::IniPutBack back = common::PutBackIniLines("[b]\r\nq=1\r\n", out.taken);
  EXPECT_EQ(back.bytes, "[b]\r\nq=1\r\n[a]\r\nnew=1\r\n[DrawPad]\r\nc=1\r\n");
}

}  // namespace
