// Both programs installed for every prefix (`cmake --install --component
// system`, the tree the package holds) and started with the screen on a
// prefix that has no configuration yet: the offer to set the prefix up, its
// yes (the prefix made as `sveltix --setup` makes it, then the program's
// start) and its no (today's notice, nothing made).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The installed tree, laid out once for the whole test binary.
class FirstUse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty()) return;
    std::string buf = (fs::temp_directory_path() / "sveltix-first-XXXXXX").string();
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp");
    top_ = new fs::path(buf);
    const std::string command = std::string("'") + SVELTIX_CMAKE_COMMAND + "' --install '" +
                                SVELTIX_BUILD_DIR + "' --prefix '" + (*top_ / "usr").string() +
                                "' --component system >/dev/null";
    installed_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    if (top_ == nullptr) return;
    std::error_code ec;
    fs::remove_all(*top_, ec);
    delete top_;
    top_ = nullptr;
  }

  void SetUp() override {
    if (top_ == nullptr) GTEST_SKIP() << "the programs are not built";
    ASSERT_TRUE(installed_) << "cmake --install --component system failed";
    home_ = *top_ / ("home-" + Name());
    fs::create_directories(home_);
  }

  static std::string Name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // A prefix as wineboot lays it out, without Wine.
  fs::path MakePrefix(const std::string& name) {
    const fs::path prefix = *top_ / name;
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "drive_c/windows/system32");
    std::ofstream(prefix / "drive_c/windows/win.ini") << "[windows]\r\n";
    std::ofstream(prefix / "drive_c/windows/system.ini") << "[drivers]\r\n";
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    fs::create_directory_symlink("/", prefix / "dosdevices/z:");
    return prefix;
  }

  std::unique_ptr<e2e::Pty> Start(const std::string& program, const fs::path& prefix) {
    return std::make_unique<e2e::Pty>(
        std::vector<std::string>{(*top_ / "usr/bin" / program).string()}, 80, 25,
        std::vector<std::string>{"WINEPREFIX=" + prefix.string(), "HOME=" + home_.string(),
                                 "SVELTIX_LANGUAGE", "XDG_DATA_HOME", "XDG_CONFIG_HOME"});
  }

  static inline fs::path* top_ = nullptr;
  static inline bool installed_ = false;
  fs::path home_;
};

constexpr const char* kOffer = "Y = set it up now (as sveltix --setup does); any other key = stop.";

// The yes key of either language, and what each program shows at its start
// once the configuration is there (in the configuration's English, read
// from the installed share folder).
struct YesCase {
  const char* program;
  const char* key;
  const char* start;
};

TEST_F(FirstUse, YesSetsThePrefixUpAsTheCommandDoesAndGoesOnToTheStart) {
  for (const YesCase& c :
       {YesCase{"sveltix", "y", "This save directory holds no installation records yet"},
        YesCase{"Purgr17", "S", "C:\\SVELTIX\\SAVE:  this directory does not exist."}}) {
    SCOPED_TRACE(c.program);
    const fs::path prefix = MakePrefix(std::string("yes-") + c.program);
    auto p = Start(c.program, prefix);
    ASSERT_TRUE(p->WaitFor(kOffer)) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor("The prefix has no configuration C:\\SVELTIX\\UNINSTAL.INI."))
        << p->ScreenText();
    EXPECT_FALSE(fs::exists(prefix / "drive_c/SVELTIX")) << "made before the key";
    p->SendText(c.key);
    const fs::path config = prefix / "drive_c/SVELTIX/UNINSTAL.INI";
    ASSERT_TRUE(p->WaitFor("Wrote " + config.string())) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor("Drive A: is " + (prefix / "removed").string())) << p->ScreenText();
    ASSERT_TRUE(p->WaitFor("Any key to go on.")) << p->ScreenText();
    p->SendText(" ");
    EXPECT_TRUE(p->WaitFor(c.start)) << p->ScreenText();
    EXPECT_EQ(fs::read_symlink(prefix / "dosdevices/a:"), "../removed");

    // The same step as the command line's: another prefix set up by
    // sveltix --setup gets the same configuration, byte for byte.
    const fs::path other = MakePrefix(std::string("command-") + c.program);
    const std::string command =
        "env -u SVELTIX_LANGUAGE -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME='" + home_.string() +
        "' '" + (*top_ / "usr/bin/sveltix").string() + "' --setup --prefix '" + other.string() +
        "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(config), ReadFile(other / "drive_c/SVELTIX/UNINSTAL.INI"));
  }
}

TEST_F(FirstUse, AnyOtherKeyEndsWithTheNoticeAndMakesNothing) {
  for (const char* program : {"sveltix", "Purgr17"}) {
    SCOPED_TRACE(program);
    const fs::path prefix = MakePrefix(std::string("no-") + program);
    auto p = Start(program, prefix);
    ASSERT_TRUE(p->WaitFor(kOffer)) << p->ScreenText();
    p->SendText("n");
    EXPECT_TRUE(p->WaitFor("Program needs UNINSTAL.INI file in")) << p->ScreenText();
    p->Settle();
    EXPECT_TRUE(p->Running()) << "the notice waits for its key";
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0) << p->ScreenText();
    EXPECT_FALSE(fs::exists(prefix / "drive_c/SVELTIX"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(prefix / "dosdevices/a:")));
  }
}

}  // namespace
