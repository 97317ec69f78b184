// Opening a full-screen display in a process of its own: the missing mode's
// message and exit status, and the display given back by the exit handler.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ChildResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the display child with DISPLAY set to `display`.
ChildResult run_child(const std::string& display, const std::vector<std::string>& arguments) {
    const std::string dir = testing::TempDir();
    const std::string out_path = dir + "display_child_" + std::to_string(getpid()) + ".out";
    const std::string err_path = dir + "display_child_" + std::to_string(getpid()) + ".err";

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_strings.emplace_back(*e);
    }
    env_strings.push_back("DISPLAY=" + display);
    std::vector<char*> env;
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);

    std::vector<std::string> arg_strings{DISPLAY_CHILD_PATH};
    arg_strings.insert(arg_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ChildResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return result;
}

const char* environment(const char* name) { return std::getenv(name); }

TEST(DisplayMode, MissingModeIsAnUncaughtErrorWithExitStatus255) {
    const char* small = environment("ORVALLINE_SMALL_DISPLAY");
    if (!small) GTEST_SKIP() << "no X server with only 1024x768 (ORVALLINE_SMALL_DISPLAY is not set)";
    const ChildResult child = run_child(small, {"800", "600", "16"});
    EXPECT_EQ(child.status, 255);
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
    const ChildResult child = run_child(display, {c.width, c.height, c.depth});
    if (c.exists) {
        EXPECT_EQ(child.status, 0) << child.err;
        EXPECT_EQ(child.err, "");
        const bool full_screen = std::string(c.depth) != "0";
        EXPECT_NE(child.out.find(full_screen ? "open 800x600x16 pointer=hidden\n" : "open 800x600x16 pointer=shown\n"), std::string::npos)
            << child.out;
    } else {
        EXPECT_EQ(child.status, 255);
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
