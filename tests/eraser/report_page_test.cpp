// The report's page and rows, from a result made by hand: names that are
// markup or break a CSV field stay text, and the tree nests its folders.
#include "eraser/report_page.h"

#include <gtest/gtest.h>

namespace {

using eraser::AddedItem;
using eraser::AddedKind;
using eraser::AddedState;

// Fields not passed here keep their defaults, which is why the host_path column is empty in the
// expected rows.
AddedItem Item(AddedKind kind, const std::string& path, std::uint64_t size,
               AddedState state = AddedState::kPresent) {
  AddedItem item;
  item.kind = kind;
  item.path = path;
  item.sizeBytes = size;
  item.state = state;
  return item;
}

eraser::ShowResult Hostile() {
  eraser::ShowResult r;
  r.chosen.base = 4;
  r.chosen.name = "<b>\"Paint\" & 'Co'</b>";
  r.files = {Item(AddedKind::kFile, "C:\\APP\\<script>x</script>.exe", 10),
             Item(AddedKind::kFile, "C:\\APP\\Sub\\a,\"b\".txt", 5),
             Item(AddedKind::kFile, "C:\\APP\\gone.dll", 0, AddedState::kMissing)};
  // Only Sub is listed as a folder. C:\APP, which the page must show too, appears only as part of
  // the paths.
  r.folders = {Item(AddedKind::kFolder, "C:\\APP\\Sub", 0)};
  eraser::RegistryPart part;
  part.file = "user.reg";
  common::RegistryKeyChange key;
  key.path = u"Software\\<i>";
  key.added = true;
  common::RegistryValueChange value;
  value.value.name = u"x\"y";
  for (char16_t c : std::u16string(u"<img src=x>")) {  // REG_SZ data: UTF-16LE, its end too
    // Low byte first: '<' goes in as 3C 00.
    value.value.data += static_cast<char>(c & 0xFF);
    value.value.data += static_cast<char>(c >> 8);
  }
  value.value.data += std::string(2, '\0');
  key.values.push_back(value);
  part.changes.root = common::RegistryRoot::kCurrentUser;
  part.changes.keys.push_back(key);
  r.registry.push_back(part);
  // Set by hand, so it must follow the sizes above: 10 + 5 + 0.
  r.totalBytes = 15;
  return r;
}

TEST(ReportPage, NamesAreTextAndTheTreeNestsItsFolders) {
  const std::string page = eraser::HtmlOf(Hostile());
  // The whole page is searched, so its own markup may not use these tags either. "<b>" is closed
  // so that <body> does not match, while "<script" is left open to catch a tag with attributes.
  for (const char* markup : {"<script", "<b>", "<i>", "<img"})
    EXPECT_EQ(page.find(markup), std::string::npos) << markup;
  for (const char* text : {"&lt;b&gt;&quot;Paint&quot; &amp; &#39;Co&#39;&lt;/b&gt;",
                           "&lt;script&gt;x&lt;/script&gt;.exe",
                           "HKEY_CURRENT_USER\\Software\\&lt;i&gt;", "x&quot;y", "gone.dll"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  // One top folder, one bar: C:\APP holds Sub, and its count and bytes
  // hold Sub's.
  std::size_t bars = 0;
  // Each search starts one past the last match; from the match itself it would find the same bar
  // for ever.
  for (std::size_t at = page.find("<rect"); at != std::string::npos;
       at = page.find("<rect", at + 1))
    ++bars;
  EXPECT_EQ(bars, 1u);
  // The > and < around the name make it match whole, so C:\APP is not found inside C:\APP\Sub.
  const std::size_t app = page.find(">C:\\APP<");
  const std::size_t sub = page.find(">C:\\APP\\Sub<");
  // The searches below start from these positions, so a missing heading ends the test here.
  ASSERT_NE(app, std::string::npos);
  ASSERT_NE(sub, std::string::npos);
  EXPECT_NE(page.find("3 entries, 15 bytes", app), std::string::npos);
  EXPECT_LT(page.find("</details>", app), page.find("</details>", sub) + 1)
      << "Sub closes inside APP";
}

TEST(ReportPage, RowsQuoteWhatWouldBreakAField) {
  const std::string rows = eraser::CsvOf(Hostile());
  // rfind from position 0 can match only at the start, so the header must be the very first thing
  // in the text.
  EXPECT_EQ(rows.rfind("kind,path,host_path,size,state\r\n", 0), 0u);
  // The comma and the quotes put the field in quotes, and each quote within is doubled.
  EXPECT_NE(rows.find("file,\"C:\\APP\\Sub\\a,\"\"b\"\".txt\",,5,present\r\n"), std::string::npos)
      << rows;
  // A missing file has an empty size, not 0.
  EXPECT_NE(rows.find("file,C:\\APP\\gone.dll,,,missing\r\n"), std::string::npos) << rows;
  // Markup means nothing in a CSV field, so <i> stays as it is, unquoted.
  EXPECT_NE(rows.find("registry_key,HKEY_CURRENT_USER\\Software\\<i>,,1,present\r\n"),
            std::string::npos);
  // The value's name follows its key's path after a backslash; its one quote is enough to have the
  // whole field quoted.
  EXPECT_NE(rows.find("registry_value,\"HKEY_CURRENT_USER\\Software\\<i>\\x\"\"y\",,,present\r\n"),
            std::string::npos);
}

}  // namespace
