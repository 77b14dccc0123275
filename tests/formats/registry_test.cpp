/*
 * Checks reading, comparing, writing and editing Wine registry files, using small texts built in
 * memory. Most texts start with a shared head and go through one parse helper; the results are
 * compared as compact summaries, as exact file text or as decoded regedit text. One before and
 * after pair runs through most of the later tests: its comparison gives the changes, a removal
 * takes them out of a live file, and a put-back returns what was taken. The faster scan of a file
 * is held to the same faults and the same changes as the full parse. The expected texts depend on
 * each other, so an edit to the pair or the head also touches expected results and line numbers
 * further down.
 */
#include "formats/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::CompareRegistry;
using common::ParseRegistry;
using common::RegistryChanges;
using common::RegistryFile;
using common::RegistryValue;
using common::Utf16;
using common::Utf8;

constexpr char kHead[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n";

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  // The bytes are taken as unsigned: where char is signed, 0xff would widen to a negative int and
  // print as more than two digits. The buffer has room for two digits and the closing zero.
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// "key|name|type|hex" for every value, "key" for a key without values.
std::vector<std::string> Summary(const RegistryFile& file) {
  std::vector<std::string> out;
  for (const auto& k : file.keys) {
    if (k.values.empty()) out.push_back(Utf8(k.path));
    for (const auto& v : k.values)
      out.push_back(Utf8(k.path) + "|" + Utf8(v.value.name) + "|" + std::to_string(v.value.type) +
                    "|" + Hex(v.value.data));
  }
  return out;
}

// The regedit text of changes, decoded from UTF-16 for comparison.
std::string RegeditUtf8(const RegistryChanges& changes) {
  const std::string bytes = common::RegeditText(changes);
  // The text has to start with the little-endian byte order mark, which the loop below then skips
  // by starting at 2.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::u16string units;
  // Each unit is the low byte first, then the high byte, so 3d 00 becomes '='. The condition needs
  // both bytes to be there, so an odd last byte is passed over and not read beyond the end.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return Utf8(units);
}

RegistryFile Parsed(const std::string& text) {
  RegistryFile file;
  // An unexpected fault is recorded with EXPECT and not ASSERT, since a fatal assertion can only
  // stand in a function returning void. The calling test therefore goes on with whatever the file
  // holds by then.
  const auto fault = ParseRegistry(text, file);
  EXPECT_FALSE(fault) << (fault ? fault->what : "") << " at line " << (fault ? fault->line : 0);
  return file;
}

// The first case packs the escapes together. \x00e9 is written with four digits because the 'a'
// after it would otherwise be read as a further digit, while \x151 may stay short before 'z'. Its
// text comes to 11 units, counting the \0 written at the end, and the reader adds a closing zero
// unit: 12 units, 24 bytes.
TEST(RegistryReaderTest, ReadsEveryFormAndWritesBackEveryByte) {
  const struct {
    const char* name;
    std::string body;
    // Types appear as decimal numbers and data as stored bytes, so hex(b) shows as 11, and
    // dword:0000002a as type 4 with 2a000000, lowest byte first. A text gets its two closing zero
    // bytes even when it is empty, which is why "" gives 0000.
    std::vector<std::string> summary;
  } cases[] = {
      {"text with escapes",
       "[A] 1\n#time=1\n\"N\"=\"q\\\"b\\\\s\\x00e9a\\x151z\\t\\0\"\n",
       {"A|N|1|" + Hex(std::string("q\0\"\0b\0\\\0s\0\xe9\0a\0\x51\x01z\0\t\0\0\0\0\0", 24))}},
      {"default value", "[A]\n@=\"d\"\n", {"A||1|64000000"}},
      {"dword", "[A]\n\"n\"=dword:0000002a\n", {"A|n|4|2a000000"}},
      {"binary", "[A]\n\"b\"=hex:01,ff\n", {"A|b|3|01ff"}},
      {"empty binary", "[A]\n\"b\"=hex:\n", {"A|b|3|"}},
      {"typed hex", "[A]\n\"q\"=hex(b):05,00,00,00,00,00,00,00\n", {"A|q|11|0500000000000000"}},
      {"expandable", "[A]\n\"e\"=str(2):\"%R%\"\n", {"A|e|2|2500520025000000"}},
      {"multi-string", "[A]\n\"m\"=str(7):\"a\\0b\\0\"\n", {"A|m|7|61000000620000000000"}},
      {"continuation lines",
       "[A]\n\"b\"=hex:01,02,\\\n  03,\\\n  04\n\"c\"=dword:00000001\n",
       {"A|b|3|01020304", "A|c|4|01000000"}},
      {"key name holding ] and [",
       "[Software\\\\A\\]B\\[c] 17\n\"x\"=\"\"\n",
       {"Software\\A]B[c|x|1|0000"}},
      {"value name holding = and quotes", "[A]\n\"a=\\\"b\\\"\"=\"v\"\n", {"A|a=\"b\"|1|76000000"}},
      {"missing final line end", "[A]\n\"n\"=dword:00000001", {"A|n|4|01000000"}},
      {"CR LF line ends", "[A] 1\r\n\"n\"=dword:00000001\r\n", {"A|n|4|01000000"}},
      {"keys without values, #link, comments",
       "[A] 1\n#time=1\n\n[B]\n#link\n;x\n[C]\n",
       {"A", "B", "C"}},
      {"header only", "", {}},
  };
  for (const auto& c : cases) {
    const std::string text = kHead + c.body;
    const RegistryFile file = Parsed(text);
    EXPECT_EQ(Summary(file), c.summary) << c.name;
    // Writing back must return the input itself, not an equivalent form: comments, #time and #link
    // lines, continuation lines, CR LF ends and a missing last line end all have to survive a
    // parse.
    EXPECT_EQ(file.Text(), text) << c.name;
  }
}

// The second line of the file alone settles the root, so these texts hold no keys at all. A path
// under User with a SID counts as the current user, and .Default as a root of its own.
TEST(RegistryReaderTest, KnowsTheRootOfEachFile) {
  const struct {
    const char* line;
    common::RegistryRoot root;
  } cases[] = {{"REGISTRY\\\\Machine", common::RegistryRoot::kLocalMachine},
               {"REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", common::RegistryRoot::kCurrentUser},
               {"REGISTRY\\\\User\\\\.Default", common::RegistryRoot::kDefaultUser}};
  for (const auto& c : cases) {
    RegistryFile file =
        Parsed(std::string("WINE REGISTRY Version 2\n;; All keys relative to ") + c.line + "\n");
    EXPECT_EQ(file.root, c.root) << c.line;
  }
}

TEST(RegistryReaderTest, BadInputNamesTheLine) {
  const struct {
    std::string text;
    std::size_t line;
  } cases[] = {
      {"", 1},
      {"WINE REGISTRY Version 1\n", 1},
      {"REGEDIT4\n", 1},
      {"WINE REGISTRY Version 2\n\n", 2},
      {"WINE REGISTRY Version 2\n;; All keys relative to Elsewhere\n", 2},
      {std::string(kHead) + "\"v\"=\"before any key\"\n", 6},
      {std::string(kHead) + "[A] 1\n\"v\"=\"unterminated\n", 7},
      {std::string(kHead) + "[A] 1\n\"v\"=\"text\" junk\n", 7},
      {std::string(kHead) + "[A] 1\n\"v\"=dword:123456789\n", 7},
      {std::string(kHead) + "[A] 1\n\"v\"=dword:\n", 7},
      {std::string(kHead) + "[A] 1\n\"v\"=hex:01,0\n", 7},
      {std::string(kHead) + "[A] 1\n\"v\"=hex:01,02,\n", 7},
      {std::string(kHead) + "[A] 1\n\"v\"=hex(zz):01\n", 7},
      {std::string(kHead) + "[A] 1\n\"v\"=text\n", 7},
      {std::string(kHead) + "[A] 1\n\"v\"\n", 7},
      {std::string(kHead) + "[A] 1\nplain words\n", 7},
      {std::string(kHead) + "[A\n", 6},
      {std::string(kHead) + "[A] x\n", 6},
      {std::string(kHead) + "[A] 1\n\"v\"=hex:01,\\\n", 7},  // the text ends inside the value
      {std::string(kHead) + "[A] 1\n\"v\"=hex:01,\\\n  zz\n", 7},
  };
  for (const auto& c : cases) {
    RegistryFile file;
    const auto fault = ParseRegistry(c.text, file);
    // ASSERT ends the test here, because the checks below dereference the fault and must not do so
    // when there is none.
    ASSERT_TRUE(fault) << c.text;
    EXPECT_EQ(fault->line, c.line) << c.text;
    EXPECT_FALSE(fault->what.empty());
    // The scan for the comparison finds the same fault.
    common::RegistryScan scan;
    const auto scanned = common::ScanRegistry(c.text, scan);
    ASSERT_TRUE(scanned) << c.text;
    EXPECT_EQ(scanned->line, c.line) << c.text;
    EXPECT_EQ(scanned->what, fault->what) << c.text;
  }
}

// The data is the raw stored bytes. A plain literal converts to std::string only up to its first
// zero byte, so data with zeros inside has to be passed as std::string with a length.
RegistryValue Value(const std::u16string& name, std::uint32_t type, const std::string& data) {
  return RegistryValue{name, type, data};
}

// Stores the units low byte first and adds one closing zero unit: "d" gives 64 00 00 00. For a
// multi-string the caller passes the zero after each part, as in a\0b\0, and the unit added here
// becomes the one that ends the list.
std::string Sz(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out + std::string(2, '\0');
}

TEST(RegistryWriterTest, WritesValuesAsWineDoesAndReadsThemBack) {
  const struct {
    // The escapes depend on the character that follows. In "éaéz" the first é is padded to \x00e9
    // because 'a' is a hex digit, and the second stays \xe9 before 'z'. Octal works alike: unit 1
    // before the digit '5' becomes \001, giving \0015, while 0x1f at the end is simply \37.
    RegistryValue value;
    // The readable forms are used only when the data fits them. Four bytes 01 02 03 04 become
    // dword:04030201, but three bytes of the same type become hex(4), and a text of one byte, half
    // a unit, becomes hex(1). Otherwise the text could not be read back to the same bytes.
    std::string text;
  } cases[] = {
      {Value(u"", 1, Sz(u"d")), "@=\"d\""},
      {Value(u"q\"u\\o", 1, Sz(u"\u00e9a\u00e9z")), "\"q\\\"u\\\\o\"=\"\\x00e9a\\xe9z\""},
      {Value(u"c", 1, Sz(u"\u0151\u20ac\u00e41")), "\"c\"=\"\\x151\\x20ac\\x00e41\""},
      {Value(u"ctl", 1,
             Sz(std::u16string(u"\a\x1b\x01"
                               u"5\x1f",
                               5))),
       "\"ctl\"=\"\\a\\e\\0015\\37\""},
      {Value(u"e", 2, Sz(u"%SystemRoot%")), "\"e\"=str(2):\"%SystemRoot%\""},
      {Value(u"m", 7, Sz(std::u16string(u"a\0b\0", 4))), "\"m\"=str(7):\"a\\0b\\0\""},
      {Value(u"n", 4, std::string("\x01\x02\x03\x04", 4)), "\"n\"=dword:04030201"},
      {Value(u"i", 4, std::string("\x01\x02\x03", 3)), "\"i\"=hex(4):01,02,03"},
      {Value(u"s", 1, std::string("A", 1)), "\"s\"=hex(1):41"},
      {Value(u"k", 3, ""), "\"k\"=hex:"},
      {Value(u"q", 11, std::string(8, '\0')), "\"q\"=hex(b):00,00,00,00,00,00,00,00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::WineValueText(c.value), c.text) << c.text;
    const RegistryFile file = Parsed(std::string(kHead) + "[K]\n" + c.text + "\n");
    ASSERT_EQ(file.keys.size(), 1u);
    ASSERT_EQ(file.keys[0].values.size(), 1u);
    // Compares name, type and data together, so a value that fell back to hex must also come back
    // with its original type.
    EXPECT_EQ(file.keys[0].values[0].value, c.value) << c.text;
  }
  // 48 bytes run on over two lines at the width Wine uses.
  std::string bytes;
  for (int i = 0; i < 48; ++i) bytes += static_cast<char>(i);
  // The first line takes 23 bytes, 00 to 16, and is 80 characters long with its comma and
  // backslash; the other 25 bytes follow after two spaces.
  EXPECT_EQ(common::WineValueText(Value(u"bin", 3, bytes)),
            "\"bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
            "  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f");
}

// A before and an after file of an installation, with Wine's own changes
// between them; the after file ends with Wine's keys.
const std::string kWineTail =
    "[Software\\\\Wine\\\\Fonts] 200\n"
    "\"Cache\"=\"1\"\n"
    "\n"
    "[System\\\\CurrentControlSet\\\\Control\\\\Class\\\\{X}\\\\0000] 200\n"
    "\"DriverDateData\"=hex:02\n"
    "\n"
    "[System\\\\CurrentControlSet\\\\Control\\\\DeviceClasses\\\\{Y}] 200\n"
    "\n";
// Software\Vendor has no line of its own here and exists only through Vendor\Other. That is what
// makes the comparison treat it as a key that was already there.
const std::string kBefore = std::string(kHead) +
                            "[Software\\\\Old] 100\n"
                            "#time=1\n"
                            "\"Changed\"=\"before\"\n"
                            "\"Gone\"=dword:00000001\n"
                            "\"Kept\"=\"same\"\n"
                            "\n"
                            "[Software\\\\Vendor\\\\Other] 100\n"
                            "\n"
                            "[System\\\\CurrentControlSet\\\\Control\\\\Class\\\\{X}\\\\0000] 100\n"
                            "\"DriverDateData\"=hex:01\n"
                            "\n";
// Against the before file, App\Bin and Deep are new although App itself is never listed, "Changed"
// has a new value and another letter case, "Gone" is missing, and Vendor\New sits below a parent
// that existed. Strings at namespace scope are built from top to bottom, so the tail with Wine's
// keys must stay defined above this one.
const std::string kAfter = std::string(kHead) +
                           "[Software\\\\App\\\\Bin] 200\n"
                           "#time=2\n"
                           "\"Path\"=str(2):\"%ProgramFiles%\\\\App\"\n"
                           "\n"
                           "[Software\\\\App\\\\Bin\\\\Deep] 200\n"
                           "\n"
                           "[Software\\\\Old] 200\n"
                           "#time=2\n"
                           "\"Added\"=hex:01,02,\\\n"
                           "  03\n"
                           "\"changed\"=\"after\"\n"
                           "\"Kept\"=\"same\"\n"
                           "\n"
                           "[Software\\\\Vendor\\\\New] 200\n"
                           "@=\"x\"\n"
                           "\n"
                           "[Software\\\\Vendor\\\\Other] 100\n"
                           "\n" +
                           kWineTail;

// App is listed as added though the after file only implies it; Vendor is not, since it was there
// through Vendor\Other. "Gone" does not appear, because a comparison reports additions and changes
// but no deletions. The ; lines carry data: whether a key is new, and the value before a change in
// its old spelling. The expandable text is written as UTF-16 bytes, and the continued hex value is
// joined on one line.
constexpr char kResult[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; added key\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\App]\r\n"
    "\r\n"
    "; added key\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\App\\Bin]\r\n"
    "\"Path\"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,46,00,69,00,6c,00,65,00,"
    "73,00,25,00,5c,00,41,00,70,00,70,00,00,00\r\n"
    "\r\n"
    "; added key\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\App\\Bin\\Deep]\r\n"
    "\r\n"
    "; existing key\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Old]\r\n"
    "\"Added\"=hex:01,02,03\r\n"
    "; was: \"Changed\"=\"before\"\r\n"
    "\"changed\"=\"after\"\r\n"
    "\r\n"
    "; added key\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\New]\r\n"
    "@=\"x\"\r\n"
    "\r\n";

std::vector<std::u16string> Ignored(common::RegistryRoot root) {
  // Wine's fonts are the current user's: a line for that root leaves them
  // out of a machine file too only when written without a root.
  return common::KeysLeftOut(root, {"HKCU\\Software\\Elsewhere", "software\\wine\\FONTS\\"});
}

// The first result was not passed in: it is added for the current user's root. Of the five lines
// given, the one naming the current user and the one without a root remain, in their order. Those
// for the machine and for .Default belong to other roots, and the empty line yields nothing. Paths
// come out in lower case, without root or closing backslash.
TEST(RegistryCompareTest, KeysLeftOutByRoot) {
  const auto out = common::KeysLeftOut(common::RegistryRoot::kCurrentUser,
                                       {"HKEY_CURRENT_USER\\Software\\A", "HKLM\\Software\\B",
                                        "Software\\C\\", "HKEY_USERS\\.Default\\D", ""});
  std::vector<std::string> got;
  for (const auto& k : out) got.push_back(Utf8(k));
  EXPECT_EQ(got, (std::vector<std::string>{"software\\wine\\fonts", "software\\a", "software\\c"}));
}

TEST(RegistryCompareTest, NamesAddedKeysAddedAndChangedValuesAndNothingOfWine) {
  const RegistryFile before = Parsed(kBefore);
  const RegistryFile after = Parsed(kAfter);
  // The list passed in names only the fonts key, yet the expected result also lacks the driver
  // class and device class keys of the after file. For a machine file those must come from
  // KeysLeftOut itself.
  const RegistryChanges changes = CompareRegistry(before, after, Ignored(before.root));
  EXPECT_EQ(RegeditUtf8(changes), kResult);

  // Wine's own keys count when nothing leaves them out.
  const RegistryChanges all = CompareRegistry(before, after, {});
  EXPECT_NE(RegeditUtf8(all).find("DriverDateData"), std::string::npos);
  EXPECT_NE(RegeditUtf8(all).find("Software\\Wine\\Fonts"), std::string::npos);
  // A key that existed only through its subkeys before is no new key.
  const RegistryFile vendor = Parsed(std::string(kHead) + "[Software\\\\Vendor\\\\Other]\n");
  // Vendor gets a line and a value of its own here, but Vendor\Other already implied it before, so
  // it has to come out as an existing key.
  const RegistryFile vendorAfter =
      Parsed(std::string(kHead) + "[Software\\\\Vendor]\n\"v\"=\"\"\n" +
             "[Software\\\\Vendor\\\\Other]\n");
  EXPECT_EQ(RegeditUtf8(CompareRegistry(vendor, vendorAfter, {})),
            "Windows Registry Editor Version 5.00\r\n\r\n; existing key\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Vendor]\r\n\"v\"=\"\"\r\n\r\n");
  EXPECT_TRUE(CompareRegistry(after, after, {}).empty());
}

// The comparison on scanned files against the one on files read whole: the
// same changes for each pair, including keys it finds by their lines alone.
TEST(RegistryCompareTest, TheScannedFilesGiveTheSameChanges) {
  // A std::string copy of the head, because two character arrays cannot be joined with +.
  const std::string h = kHead;
  const struct {
    const char* name;
    // Where \x0077 appears it is 'w', so Soft\x0077are and Software name the same key and must
    // meet in the comparison. Abcdef, Abcdefg and Abcdefgh put the first separator after 6, 7 and
    // 8 characters, and Hijklmn and Hijklmo differ only in their last letter, so a match on part
    // of a name would show up as a wrong parent.
    std::string before, after;
  } cases[] = {
      {"the installation's files", kBefore, kAfter},
      {"the same files", kAfter, kAfter},
      {"key names in other letter case and with escapes",
       h + "[Software\\Caf\\x00e9] 1\n\"v\"=\"1\"\n[Software\\A\\]B] 1\n\"w\"=\"1\"\n",
       h + "[SOFTWARE\\CAF\\x00e9] 2\n\"v\"=\"2\"\n[software\\a\\]b] 1\n\"w\"=\"1\"\n"
           "[Software\\Caf\xc3\xa9\\Sub] 1\n"},
      {"values in another order, a time changed: no change",
       h + "[A] 1\n#time=1\n\"x\"=\"1\"\n\"y\"=dword:00000002\n",
       h + "[A] 5\n#time=9\n\"y\"=dword:00000002\n\"x\"=\"1\"\n"},
      {"a value written another way: no change", h + "[A] 1\n\"x\"=\"\\x41\"\n",
       h + "[A] 1\n\"x\"=\"A\"\n"},
      {"a key that existed through its subkeys, and new parents",
       h + "[A\\B\\C] 1\n",
       h + "[A\\B] 1\n\"n\"=\"\"\n[A\\B\\C] 1\n[X\\Y\\Z] 1\n\"z\"=hex:01,\\\n  02\n[X\\Y\\Z] 1\n"},
      {"plain paths, parents there through their subkeys, a separator at each place of a word",
       h + "[Abcdefg\\\\Hijklmn\\\\Op] 1\n[Abcdefgh\\\\I\\\\J] 1\n[Abcdef\\\\Gh\\\\K] 1\n",
       h + "[Abcdefg\\\\Hijklmn\\\\Op] 1\n[ABCDEFG\\\\HIJKLMN\\\\New] 1\n\"n\"=\"1\"\n"
           "[Abcdefgh\\\\I\\\\J] 1\n[abcdefgh\\\\Other\\\\Deep] 1\n[Abcdef\\\\Gh\\\\K] 1\n"
           "[Abcdef\\\\Gx\\\\K] 1\n[Abcdefg\\\\Hijklmo] 1\n"},
      {"one key written plainly in one file and with escapes in the other",
       h + "[Software\\\\Caf] 1\n\"v\"=\"1\"\n[Soft\\x0077are\\\\Tea\\\\Cup] 1\n",
       h + "[Soft\\x0077are\\\\caf] 1\n\"v\"=\"2\"\n[Software\\\\TEA\\\\Cup] 1\n"
           "[Software\\\\Tea\\\\Pot] 1\n[Soft\\x0077are\\\\Milk\\\\Jug] 1\n"},
      {"a key listed twice", h + "[A] 1\n\"x\"=\"1\"\n",
       h + "[A] 1\n\"x\"=\"2\"\n[A] 1\n\"y\"=\"3\"\n"},
      {"Wine's keys left out, CR LF line ends", kBefore,
       h + "[Software\\Wine\\Fonts\\Sub] 1\r\n\"v\"=\"1\"\r\n[System\\CurrentControlSet\\Enum] 1\r\n"
           "[Software\\Winer] 1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RegistryFile before = Parsed(c.before), after = Parsed(c.after);
    common::RegistryScan b, a;
    ASSERT_FALSE(common::ScanRegistry(c.before, b));
    ASSERT_FALSE(common::ScanRegistry(c.after, a));
    // Each pair is compared with the usual keys left out and with none left out, since leaving
    // keys out could hide a difference. No result is written down here: the comparison of the
    // parsed files is the reference, and the test above ties that one to fixed text for the first
    // pair.
    for (const auto& ignored : {Ignored(after.root), std::vector<std::u16string>{}})
      EXPECT_EQ(RegeditUtf8(CompareRegistry(b, a, ignored)),
                RegeditUtf8(CompareRegistry(before, after, ignored)));
  }
}

TEST(RegistryCompareTest, ResultFileReadsBackAsWritten) {
  const RegistryFile before = Parsed(kBefore);
  const RegistryChanges changes = CompareRegistry(before, Parsed(kAfter), Ignored(before.root));
  RegistryChanges back;
  const std::string text = common::RegeditText(changes);
  ASSERT_FALSE(common::ReadRegistryChanges(text, back));
  // Compares the raw bytes, so the added marks and the before values, which the file holds only in
  // its ; lines, have to be read and written again unchanged.
  EXPECT_EQ(common::RegeditText(back), text);

  // Values of every type, names with quotes and letters past ASCII.
  RegistryChanges odd;
  odd.root = common::RegistryRoot::kCurrentUser;
  // The members are the path, whether the key is new, and the values, each with its optional value
  // from before. The last value turns from empty binary into a dword, so the before value must
  // keep a type of its own.
  odd.keys.push_back({u"Software\\M\u00fcller \"Q\"",
                      true,
                      {{Value(u"", 1, Sz(u"tab\there")), std::nullopt},
                       {Value(u"\u20ac\\\"", 1, Sz(u"\u00e9\\\"")), std::nullopt},
                       {Value(u"m", 7, Sz(std::u16string(u"a\0b\0", 4))), std::nullopt},
                       {Value(u"n", 4, std::string(4, '\x7f')), Value(u"n", 3, "")}}});
  ASSERT_FALSE(common::ReadRegistryChanges(common::RegeditText(odd), back));
  // The variable still held the five keys of the first read, so a count of one also shows that
  // reading replaces the earlier content and does not add to it.
  ASSERT_EQ(back.keys.size(), 1u);
  EXPECT_EQ(back.root, odd.root);
  EXPECT_EQ(back.keys[0].path, odd.keys[0].path);
  EXPECT_TRUE(back.keys[0].added);
  ASSERT_EQ(back.keys[0].values.size(), odd.keys[0].values.size());
  for (std::size_t i = 0; i < odd.keys[0].values.size(); ++i) {
    EXPECT_EQ(back.keys[0].values[i].value, odd.keys[0].values[i].value) << i;
    EXPECT_EQ(back.keys[0].values[i].before, odd.keys[0].values[i].before) << i;
  }
}

TEST(RegistryCompareTest, BadResultFilesNameTheLine) {
  const struct {
    const char* text;
    std::size_t line;
  } cases[] = {
      {"REGEDIT4\r\n", 1},
      {"Windows Registry Editor Version 5.00\r\n\"v\"=\"\"\r\n", 2},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CLASSES_ROOT\\x]\r\n", 2},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\x]\r\n"
       "[HKEY_LOCAL_MACHINE\\y]\r\n",
       3},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\x]\r\n\"v\"=-\r\n", 3},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\x]\r\n; was: \"a\"=\"\"\r\n"
       "\"b\"=\"\"\r\n",
       4},
      // An added key above one that was there, whichever comes first.
      {"Windows Registry Editor Version 5.00\r\n\r\n; existing key\r\n"
       "[HKEY_CURRENT_USER\\Software\\A\\B]\r\n\"v\"=\"1\"\r\n\r\n; added key\r\n"
       "[HKEY_CURRENT_USER\\Software\\a]\r\n",
       8},
      {"Windows Registry Editor Version 5.00\r\n; added key\r\n[HKEY_CURRENT_USER\\S]\r\n"
       "; existing key\r\n[HKEY_CURRENT_USER\\S\\T\\U]\r\n",
       3},
  };
  for (const auto& c : cases) {
    RegistryChanges out;
    const auto fault = common::ReadRegistryChanges(c.text, out);
    ASSERT_TRUE(fault) << c.text;
    EXPECT_EQ(fault->line, c.line) << c.text;
  }
}

TEST(RegistryEditTest, RemovalRestoresTheBeforeFileAndPutBackTheAfterFile) {
  const RegistryFile before = Parsed(kBefore);
  const RegistryFile after = Parsed(kAfter);
  const RegistryChanges changes = CompareRegistry(before, after, Ignored(before.root));

  RegistryFile live = after;
  RegistryChanges taken;
  std::vector<std::u16string> changedSince;
  // The last argument is the time given to keys the edit has to create. Software\Old is already
  // there, so it keeps 200 and its #time line even though its values change.
  ASSERT_FALSE(common::RemoveChanges(live, changes, taken, changedSince, 300));
  // Everything but what the installation did and Wine's own keys is as it
  // was, byte for byte; the value that went away stays away.
  EXPECT_EQ(live.Text(), std::string(kHead) +
                             "[Software\\\\Old] 200\n"
                             "#time=2\n"
                             "\"Changed\"=\"before\"\n"
                             "\"Kept\"=\"same\"\n"
                             "\n"
                             "[Software\\\\Vendor\\\\Other] 100\n"
                             "\n" +
                             kWineTail);
  EXPECT_TRUE(changedSince.empty());
  // What was taken is what the installation left (the key that existed only
  // through its subkeys goes with them).
  std::string expected = kResult;
  const std::string implied = "; added key\r\n[HKEY_LOCAL_MACHINE\\Software\\App]\r\n\r\n";
  ASSERT_NE(expected.find(implied), std::string::npos);
  // App had no line of its own in the live file, so there was nothing to take for it, and its
  // entry is cut from the expected text before the two are compared.
  expected.erase(expected.find(implied), implied.size());
  EXPECT_EQ(RegeditUtf8(taken), expected);

  // Done again (a removal broken off after it wrote the file), it takes
  // nothing and changes nothing.
  RegistryFile again = live;
  RegistryChanges none;
  ASSERT_FALSE(common::RemoveChanges(again, changes, none, changedSince, 400));
  EXPECT_TRUE(none.empty()) << RegeditUtf8(none);
  EXPECT_EQ(again.Text(), live.Text());

  // Put back, the keys made anew carry the time of the put-back.
  ASSERT_FALSE(common::PutBackChanges(live, taken, 300));
  // Compared in both directions, because one comparison reports only what is added or changed in
  // its second file; a key or value lost by the put-back shows up only the other way round.
  EXPECT_TRUE(CompareRegistry(after, live, {}).empty());
  EXPECT_TRUE(CompareRegistry(live, after, {}).empty());
  EXPECT_NE(live.Text().find("[Software\\\\App\\\\Bin] 300\n#time="), std::string::npos);
  // The put-back gives equal content, not equal bytes: "Added" was spread over two lines in the
  // after file and returns as one. It also goes back to its place ahead of "changed", which has
  // the after file's spelling again.
  EXPECT_NE(live.Text().find("[Software\\\\Old] 200\n#time=2\n\"Added\"=hex:01,02,03\n"
                             "\"changed\"=\"after\"\n\"Kept\"=\"same\"\n"),
            std::string::npos)
      << live.Text();
}

TEST(RegistryEditTest, RemovalTakesWhatChangedSinceAndSaysSo) {
  const RegistryFile before = Parsed(kBefore);
  const RegistryChanges changes = CompareRegistry(before, Parsed(kAfter), Ignored(before.root));
  // Differs from the after file in three recorded places: "Path" has another value, "changed" is
  // gone and so is Vendor\New. Deep is missing as well, but it had no values and is not expected
  // in the list.
  RegistryFile live = Parsed(std::string(kHead) +
                             "[Software\\\\App\\\\Bin] 200\n"
                             "\"Path\"=\"edited by hand\"\n"
                             "\n"
                             "[Software\\\\Old] 200\n"
                             "\"Added\"=hex:01,02,03\n"
                             "\"Kept\"=\"same\"\n"
                             "\n");
  RegistryChanges taken;
  std::vector<std::u16string> changedSince;
  ASSERT_FALSE(common::RemoveChanges(live, changes, taken, changedSince, 300));
  std::vector<std::string> since;
  for (const auto& p : changedSince) since.push_back(Utf8(p));
  // Added keys are named by their path, and a value of an existing key by the key's path with its
  // name attached. Vendor\New therefore comes before Old\changed, though Old stands first in the
  // changes.
  EXPECT_EQ(since, (std::vector<std::string>{"Software\\App\\Bin", "Software\\Vendor\\New",
                                             "Software\\Old\\changed"}));
  // The changed value that had gone is made again with its before value.
  EXPECT_EQ(live.Text(), std::string(kHead) +
                             "[Software\\\\Old] 200\n"
                             "\"Changed\"=\"before\"\n"
                             "\"Kept\"=\"same\"\n"
                             "\n");
  const std::string took = RegeditUtf8(taken);
  // What is taken is the value found in the live file, not the one the changes recorded, so a
  // put-back would return the hand edit.
  EXPECT_NE(took.find("\"Path\"=\"edited by hand\""), std::string::npos) << took;
}

// What other software put below an added key after the installation, or
// into it, is none of the installation's: it stays, with the keys above it,
// and is named. Put back, the keys and values are as they were.
TEST(RegistryEditTest, RemovalKeepsWhatTheResultDoesNotListBelowAnAddedKey) {
  // The keys it made, of the installation above.
  RegistryChanges changes =
      CompareRegistry(Parsed(kBefore), Parsed(kAfter), Ignored(common::RegistryRoot::kLocalMachine));
  // Software\Old is dropped from the changes, as the file below has no such key. App, App\Bin,
  // Deep and Vendor\New remain.
  std::erase_if(changes.keys, [](const common::RegistryKeyChange& k) { return !k.added; });
  const std::string later = std::string(kHead) +
                            "[Software\\\\App\\\\Bin] 200\n"
                            "#time=2\n"
                            "\"Path\"=str(2):\"%ProgramFiles%\\\\App\"\n"
                            "\"Plugin\"=\"other\"\n"
                            "\n"
                            "[Software\\\\App\\\\Bin\\\\Deep] 200\n"
                            "\n"
                            "[Software\\\\App\\\\Bin\\\\Deep\\\\Theirs] 250\n"
                            "\"v\"=\"1\"\n"
                            "\n"
                            "[Software\\\\App\\\\Bin\\\\Deep\\\\Theirs\\\\More] 250\n"
                            "\n"
                            "[Software\\\\Vendor\\\\New] 200\n"
                            "@=\"x\"\n"
                            "\n"
                            "[Software\\\\Vendor\\\\New\\\\Since] 250\n"
                            "\n";
  RegistryFile live = Parsed(later);
  RegistryChanges taken;
  std::vector<std::u16string> since, kept;
  ASSERT_FALSE(common::RemoveChanges(live, changes, taken, since, 300, &kept));
  std::vector<std::string> named;
  for (const auto& p : kept) named.push_back(Utf8(p));
  // Only the topmost key that the result does not list is named: Theirs stands for More below it.
  // A single foreign value, such as Plugin, is named by its key's path and its own name.
  EXPECT_EQ(named, (std::vector<std::string>{"Software\\App\\Bin\\Plugin",
                                             "Software\\App\\Bin\\Deep\\Theirs",
                                             "Software\\Vendor\\New\\Since"}));
  // Only the values the result lists leave the keys that stay.
  EXPECT_EQ(live.Text(), std::string(kHead) +
                             "[Software\\\\App\\\\Bin] 200\n"
                             "#time=2\n"
                             "\"Plugin\"=\"other\"\n"
                             "\n"
                             "[Software\\\\App\\\\Bin\\\\Deep] 200\n"
                             "\n"
                             "[Software\\\\App\\\\Bin\\\\Deep\\\\Theirs] 250\n"
                             "\"v\"=\"1\"\n"
                             "\n"
                             "[Software\\\\App\\\\Bin\\\\Deep\\\\Theirs\\\\More] 250\n"
                             "\n"
                             "[Software\\\\Vendor\\\\New] 200\n"
                             "\n"
                             "[Software\\\\Vendor\\\\New\\\\Since] 250\n"
                             "\n");
  EXPECT_TRUE(since.empty());
  ASSERT_FALSE(common::PutBackChanges(live, taken, 400));
  EXPECT_TRUE(CompareRegistry(live, Parsed(later), {}).empty()) << live.Text();
  EXPECT_TRUE(CompareRegistry(Parsed(later), live, {}).empty()) << live.Text();

  // A result that calls a branch that was there "added" takes only what it
  // lists of it; a value it does not list keeps its key and the keys above.
  const std::string system = std::string(kHead) + "[System] 100\n\n" +
                             "[System\\\\Setup] 100\n\"Boot\"=\"1\"\n\"Other\"=\"2\"\n\n";
  RegistryFile other = Parsed(system);
  RegistryChanges edited;
  edited.keys.push_back({u"System", true, {}});
  edited.keys.push_back({u"System\\Setup", true, {{Value(u"Boot", 1, Sz(u"1")), std::nullopt}}});
  ASSERT_FALSE(common::RemoveChanges(other, edited, taken, since, 300, &kept));
  EXPECT_EQ(other.Text(), std::string(kHead) + "[System] 100\n\n" +
                              "[System\\\\Setup] 100\n\"Other\"=\"2\"\n\n");
  // The list still held three names from the removal above, so one entry also shows that each call
  // starts it afresh.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(Utf8(kept[0]), "System\\Setup\\Other");
}

// A file with CR LF line ends keeps them, in the lines a removal or a
// put-back writes as in the others.
TEST(RegistryEditTest, EditsKeepTheFilesLineEnds) {
  // Both outcomes are made std::string so that the conditional has a single type. The inputs
  // contain bare line feeds only; an existing CR would be doubled.
  auto crlf = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const RegistryFile before = Parsed(crlf(kBefore));
  const RegistryFile after = Parsed(crlf(kAfter));
  const RegistryChanges changes = CompareRegistry(before, after, Ignored(before.root));
  RegistryFile live = after;
  RegistryChanges taken;
  std::vector<std::u16string> since;
  ASSERT_FALSE(common::RemoveChanges(live, changes, taken, since, 300));
  auto expectCrlf = [](const std::string& text) {
    // Checks the character in front of every line feed, testing the position first so that a line
    // feed at the very start fails instead of reading before the text. ASSERT leaves only the
    // lambda, and the test carries on after it.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare line end at " << at << ":\n" << text;
  };
  expectCrlf(live.Text());
  EXPECT_NE(live.Text().find("\"Changed\"=\"before\"\r\n"), std::string::npos) << live.Text();
  ASSERT_FALSE(common::PutBackChanges(live, taken, 400));
  expectCrlf(live.Text());
  EXPECT_TRUE(CompareRegistry(after, live, {}).empty());
  EXPECT_TRUE(CompareRegistry(live, after, {}).empty());
}

// Wine leaves an empty key out of its file once the installation gives it a
// subkey (an Uninstall key under its new product key): the removal lists it
// again, so that it is there as it was before.
TEST(RegistryEditTest, AKeyThereOnlyThroughAnAddedKeyIsKeptByTheRemoval) {
  const RegistryFile before = Parsed(std::string(kHead) +
                                     "[Software\\\\Uninstall] 100\n#time=1\n\n"
                                     "[Software\\\\Zed] 100\n");
  RegistryFile live = Parsed(std::string(kHead) +
                             "[Software\\\\Uninstall\\\\{A}] 200\n\"Name\"=\"App\"\n\n"
                             "[Software\\\\Uninstall\\\\{A}\\\\Sub] 200\n\n"
                             "[Software\\\\Uninstall\\\\{B}] 200\n\"Name\"=\"Other\"\n\n"
                             "[Software\\\\Zed] 100\n");
  // Copied before the removal below edits the first file, so that the second part starts from the
  // same state.
  RegistryFile other = live;
  const RegistryChanges changes = CompareRegistry(before, live, {});
  // The three are {A}, its Sub and {B}. Uninstall lost its line but still exists through them, so
  // it is not among the changes. That absence is all the removal has to tell it from a parent the
  // installation made, such as App in the pair above, which is listed as added.
  ASSERT_EQ(changes.keys.size(), 3u);
  RegistryChanges taken;
  std::vector<std::u16string> since;
  ASSERT_FALSE(common::RemoveChanges(live, changes, taken, since, 300));
  EXPECT_TRUE(CompareRegistry(live, before, {}).empty()) << live.Text();
  EXPECT_TRUE(CompareRegistry(before, live, {}).empty()) << live.Text();
  // With all three keys gone nothing would imply Uninstall any more, so it gets a line of its own,
  // with the time passed to the removal.
  EXPECT_NE(live.Text().find("[Software\\\\Uninstall] 300\n"), std::string::npos) << live.Text();

  // While another key below it stays, nothing is added.
  RegistryChanges one = changes;
  // Drops {B}, the last key in the changes. It then stays in the file and still implies Uninstall,
  // so no line is written for that key.
  one.keys.pop_back();
  ASSERT_FALSE(common::RemoveChanges(other, one, taken, since, 300));
  EXPECT_EQ(other.Text(), std::string(kHead) +
                              "[Software\\\\Uninstall\\\\{B}] 200\n\"Name\"=\"Other\"\n\n"
                              "[Software\\\\Zed] 100\n");
}

TEST(RegistryEditTest, KeysMadeAgainGoWhereWineKeepsThem) {
  RegistryFile live = Parsed(std::string(kHead) + "[A] 1\n\n[C] 1\n\n[C\\\\B] 1\n\n[D] 1\n");
  RegistryChanges put;
  // The keys are handed over out of order on purpose, and E is marked as existing although the
  // file lacks it; it is expected to be made all the same.
  put.keys.push_back({u"C\\A", true, {{Value(u"z", 4, std::string(4, '\0')), std::nullopt}}});
  put.keys.push_back({u"B", true, {}});
  put.keys.push_back({u"E", false, {{Value(u"v", 3, "\x01"), std::nullopt}}});
  ASSERT_FALSE(common::PutBackChanges(live, put, 0));
  std::vector<std::string> order;
  for (const auto& k : live.keys) order.push_back(Utf8(k.path));
  // Each key is placed by its path, with subkeys directly below their parent: B goes between A and
  // C, and C\A after C but ahead of C\B.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "C\\A", "C\\B", "D", "E"}));
  EXPECT_EQ(Summary(live).back(), "E|v|3|01");
}

}  // namespace
