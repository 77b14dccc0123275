// Purgr17 --report by command on a recorded installation with names an
// installer could choose to break a page or a spreadsheet: the page holds
// them as text, the CSV rows read back with Python's csv module, and a real
// browser (chromium, headless) opens the page where one is installed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

using eraser_e2e::CommandMachine;
using eraser_e2e::Machine;
using eraser_e2e::Outcome;
using eraser_e2e::RunProgram;
using eraser_e2e::Show;
namespace fs = std::filesystem;

// An installation name with markup, quotes and "&"; a tree with a file
// whose name has a comma, an "&" and quotes, and one with no code page 437
// form; a file in the watched directory.
const std::string kName = "<script>alert(1)</script> \"Paint\" & 'Co'";

class ReportRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = CommandMachine({});
    ASSERT_EQ(RunProgram(*m_, "sveltix", {"--before", kName}).status, 0);
    Machine::Write(m_->C("APP/PAINT.EXE"), std::string(3000, 'p'));
    Machine::Write(m_->C("PROGRAMS/Paint/BIN/P.DLL"), std::string(500, 'd'));
    Machine::Write(m_->C("PROGRAMS/Paint/a&b 'c',d.txt"), "odd");
    Machine::Write(m_->C("PROGRAMS/Paint/\xC5\x91.dll"), "no cp437");
    const Outcome after = RunProgram(*m_, "sveltix", {"--after"});
    ASSERT_EQ(after.status, 0) << Show(after);
  }
  fs::path Out(const std::string& name) { return m_->Top() / name; }
  static bool Have(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::unique_ptr<Machine> m_;
};

TEST_F(ReportRoad, ThePageHoldsEveryNameAsTextAndLoadsNothing) {
  const Outcome o = RunProgram(*m_, "Purgr17", {"--report", "1", Out("page.html").string()});
  ASSERT_EQ(o.status, 0) << Show(o);
  EXPECT_TRUE(o.out.empty()) << o.out;
  const std::string page = Machine::Read(Out("page.html"));
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(page.find("href="), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &quot;Paint&quot; &amp; &#39;Co&#39;"),
            std::string::npos);
  EXPECT_NE(page.find("a&amp;b &#39;c&#39;,d.txt"), std::string::npos);
  // The tree: the new folder holds its subfolder and its files.
  const std::size_t paint = page.find(">C:\\PROGRAMS\\Paint<");
  const std::size_t bin = page.find(">C:\\PROGRAMS\\Paint\\BIN<");
  ASSERT_NE(paint, std::string::npos) << page;
  ASSERT_NE(bin, std::string::npos) << page;
  EXPECT_LT(paint, bin);
  EXPECT_NE(page.find("P.DLL"), std::string::npos);
}

TEST_F(ReportRoad, ABrowserOpensThePageAndShowsTheTree) {
  if (!Have("chromium"))
    GTEST_SKIP() << "chromium is not installed: the page was not opened in a browser";
  const Outcome o = RunProgram(*m_, "Purgr17", {"--report", "1", Out("page.html").string()});
  ASSERT_EQ(o.status, 0) << Show(o);
  const std::string base =
      "chromium --headless --no-sandbox --disable-gpu --no-first-run "
      "--user-data-dir='" +
      Out("profile").string() + "' ";
  const std::string shot = base + "--window-size=1000,1200 --screenshot='" +
                           Out("page.png").string() + "' 'file://" + Out("page.html").string() +
                           "' >'" + Out("shot.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(shot.c_str()), 0) << Machine::Read(Out("shot.log"));
  EXPECT_GT(fs::file_size(Out("page.png")), 1000u);
  const std::string dom = base + "--dump-dom 'file://" + Out("page.html").string() + "' >'" +
                          Out("dom.html").string() + "' 2>'" + Out("dom.log").string() + "'";
  ASSERT_EQ(std::system(dom.c_str()), 0) << Machine::Read(Out("dom.log"));
  const std::string read = Machine::Read(Out("dom.html"));
  EXPECT_NE(read.find("id=\"tree\""), std::string::npos) << read;
  EXPECT_NE(read.find("C:\\PROGRAMS\\Paint\\BIN"), std::string::npos) << read;
  EXPECT_EQ(read.find("<script"), std::string::npos) << "a name became markup";
}

TEST_F(ReportRoad, TheRowsReadBackWithPythonsCsvModule) {
  if (!Have("python3")) GTEST_SKIP() << "python3 is not installed";
  const Outcome o =
      RunProgram(*m_, "Purgr17", {"--report", "1", "--csv", Out("rows.csv").string()});
  ASSERT_EQ(o.status, 0) << Show(o);
  const std::string read =
      "python3 -c 'import csv, json, sys; "
      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", "
      "encoding=\"utf-8\")))))' '" +
      Out("rows.csv").string() + "' >'" + Out("rows.json").string() + "'";
  ASSERT_EQ(std::system(read.c_str()), 0);
  const nlohmann::json rows = nlohmann::json::parse(Machine::Read(Out("rows.json")));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], nlohmann::json({"kind", "path", "host_path", "size", "state"}));
  auto row = [&](const std::string& path) {
    for (const auto& r : rows)
      if (r[1] == path) return r;
    return nlohmann::json();
  };
  EXPECT_EQ(row("C:\\APP\\PAINT.EXE"),
            nlohmann::json({"file", "C:\\APP\\PAINT.EXE", m_->C("APP/PAINT.EXE").string(), "3000",
                            "present"}));
  EXPECT_EQ(row("C:\\PROGRAMS\\Paint\\a&b 'c',d.txt"),
            nlohmann::json({"file", "C:\\PROGRAMS\\Paint\\a&b 'c',d.txt",
                            m_->C("PROGRAMS/Paint/a&b 'c',d.txt").string(), "3", "present"}));
  EXPECT_EQ(row("C:\\PROGRAMS\\Paint\\BIN")[0], "folder");
  // The name with no code page 437 form: its host path is the real one.
  bool odd = false;
  for (const auto& r : rows)
    if (r[2] == m_->C("PROGRAMS/Paint/\xC5\x91.dll").string()) odd = r[3] == "8";
  EXPECT_TRUE(odd) << rows.dump();
  bool ini = false;
  for (const auto& r : rows) ini = ini || r[0] == "ini_line";
  EXPECT_FALSE(ini) << "the installer added no INI line";
}

// After a removal kept on A: ([Ripristino] si) the index no longer holds the
// installation: its page and its rows say where each thing went on A:, and
// what it left.
TEST_F(ReportRoad, AfterARemovalKeptOnAThePageSaysWhatWentWhere) {
  Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                 Machine::Read(m_->C("PROG/UNINSTAL.INI")) + "\r\n[Ripristino]\r\nsi\r\n");
  Outcome o = RunProgram(*m_, "Purgr17", {"--remove", "1", "--yes"});
  ASSERT_EQ(o.status, 0) << Show(o);
  ASSERT_TRUE(fs::exists(m_->A("INST001/MANIFEST.DAT")));
  ASSERT_FALSE(fs::exists(m_->C("APP/PAINT.EXE")));

  o = RunProgram(*m_, "Purgr17", {"--report", "1", Out("page.html").string()});
  ASSERT_EQ(o.status, 0) << Show(o);
  const std::string page = Machine::Read(Out("page.html"));
  EXPECT_NE(page.find("What went where"), std::string::npos) << page;
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<td>C:\\APP\\PAINT.EXE</td><td>A:\\INST001\\APP\\PAINT.EXE</td><td>3.000</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("a&amp;b &#39;c&#39;,d.txt"), std::string::npos) << page;
  EXPECT_NE(page.find("0 recorded but not taken there"), std::string::npos) << page;

  o = RunProgram(*m_, "Purgr17", {"--report", "1", "--csv", Out("rows.csv").string()});
  ASSERT_EQ(o.status, 0) << Show(o);
  const std::string rows = Machine::Read(Out("rows.csv"));
  EXPECT_EQ(rows.rfind("kind,path,host_path,size,state\r\n", 0), 0u) << rows;
  EXPECT_NE(rows.find("went_file,C:\\APP\\PAINT.EXE," + m_->A("INST001/APP/PAINT.EXE").string() +
                      ",3000,on_a\r\n"),
            std::string::npos)
      << rows;
  EXPECT_NE(rows.find("went_file,\"C:\\PROGRAMS\\Paint\\a&b 'c',d.txt\","), std::string::npos) << rows;

  // A number that names neither an installation nor a removal is refused.
  o = RunProgram(*m_, "Purgr17", {"--report", "7"});
  EXPECT_NE(o.status, std::optional<int>(0)) << Show(o);
}

}  // namespace
