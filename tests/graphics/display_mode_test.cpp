// Opening a full-screen display in a process of its own: the missing mode's
// message and exit status, and the display given back by the exit handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

// Runs the display child with DISPLAY set to `display`.
ChildResult run_display_child(const std::string& display, const std::vector<std::string>& arguments) {
    return run_child(DISPLAY_CHILD_PATH, arguments, "", {"DISPLAY=" + display});
}

const char* environment(const char* name) { return std::getenv(name); }

TEST(DisplayMode, MissingModeIsAnUncaughtErrorWithExitStatus255) {
    const char* small = environment("ORVALLINE_SMALL_DISPLAY");
    if (!small) GTEST_SKIP() << "no X server with only 1024x768 (ORVALLINE_SMALL_DISPLAY is not set)";
    const ChildResult child = run_display_child(small, {"800", "600", "16"});
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_EQ(child.err, "Graphics mode does not exist");  // no line feed
    // Thrown before anything was made: the screen keeps its mode.
    EXPECT_EQ(child.out.find("open"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("before 1024x768x24\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("after 1024x768x24 context=none pointer=shown"), std::string::npos) << child.out;
}

struct ModeCase {
    const char* name;
    const char* width;
    const char* height;
    const char* depth;
    bool exists;
    friend void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }
};

// On the 800x600x16 screen.
const ModeCase mode_cases[] = {
    {"the_shows_mode", "800", "600", "16", true},
    {"any_depth_of_the_size_counts", "800", "600", "32", true},
    {"another_size_is_missing", "640", "480", "16", false},
    {"a_window_needs_no_mode", "640", "480", "0", true},
};

class OpenInAChild : public testing::TestWithParam<ModeCase> {};

TEST_P(OpenInAChild, OpensOrRefusesAndTheExitHandlerGivesTheDisplayBack) {
    const ModeCase& c = GetParam();
    const char* display = environment("DISPLAY");
    if (!display) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    const ChildResult child = run_display_child(display, {c.width, c.height, c.depth});
    if (c.exists) {
        EXPECT_EQ(child.exit_status, 0) << child.err;
        EXPECT_EQ(child.err, "");
        const bool full_screen = std::string(c.depth) != "0";
        EXPECT_NE(child.out.find(full_screen ? "open 800x600x16 pointer=hidden\n" : "open 800x600x16 pointer=shown\n"), std::string::npos)
            << child.out;
    } else {
        EXPECT_EQ(child.exit_status, 255);
        EXPECT_EQ(child.err, "Graphics mode does not exist");
        EXPECT_EQ(child.out.find("open"), std::string::npos) << child.out;
    }
    // The mode saved at open is back and the pointer shows. The display
    // layer's exit handler comes with the first full-screen display; a window
    // keeps its context to the end.
    EXPECT_NE(child.out.find("before 800x600x16\n"), std::string::npos) << child.out;
    const bool window = std::string(c.depth) == "0";
    EXPECT_NE(child.out.find(window ? "after 800x600x16 context=current pointer=shown\n" : "after 800x600x16 context=none pointer=shown\n"),
              std::string::npos)
        << child.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenInAChild, testing::ValuesIn(mode_cases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
