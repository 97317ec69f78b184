/*
 * Checks where an application considers its folder to be, what an uncaught error leaves behind,
 * and when exit handlers run. The folder rule is a plain function of a path and is called
 * directly. The other behaviours end the process or change its working directory, so run_child
 * starts a separate program whose first argument picks the scenario, and the tests compare its
 * exit status and two output streams.
 */
#include "runtime/application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "case_name.h"
#include "child_process.h"

namespace {

namespace fs = std::filesystem;

const std::string child_program = RUNTIME_CHILD_PROGRAM;

struct DirectoryCase {
    std::string executable;
    std::string directory;
};

class ApplicationDirectory : public testing::TestWithParam<DirectoryCase> {};

TEST_P(ApplicationDirectory, FollowsTheBundleRule) {
    EXPECT_EQ(application_directory_for(GetParam().executable), GetParam().directory);
}

// Four trailing parts are dropped for a bundle, so "/a/b/Show.app/Contents/MacOS/show" gives
// "/a/b"; when nothing is left the result is "/" or ".". The last row lacks Contents/MacOS, so its
// ".app" folder counts as an ordinary one.
INSTANTIATE_TEST_SUITE_P(Runtime, ApplicationDirectory, testing::Values(
    DirectoryCase{"/a/b/Show.app/Contents/MacOS/show", "/a/b"},
    DirectoryCase{"/Show.app/Contents/MacOS/show", "/"},
    DirectoryCase{"Show.app/Contents/MacOS/show", "."},
    DirectoryCase{"/usr/bin/show", "/usr/bin"},
    DirectoryCase{"/show", "/"},
    DirectoryCase{"show", "."},
    DirectoryCase{"/a/Show.app/show", "/a/Show.app"}),
    [](const auto& info) { return case_name(info.param.executable); });

struct UncaughtCase {
    std::string mode;
    std::string message;
};

class UncaughtError : public testing::TestWithParam<UncaughtCase> {};

// The comparison is exact: a prefix or trailing newline on the error stream fails it.
TEST_P(UncaughtError, WritesExactlyItsTextAndExitsWith255) {
    const ChildResult result = run_child(child_program, {GetParam().mode});
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(result.err, GetParam().message);
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Runtime, UncaughtError, testing::Values(
    UncaughtCase{"throw-object", "some text"},
    UncaughtCase{"throw-runtime-error", "No display mode of 800x600"},
    UncaughtCase{"array-index", "Attempt to index array element beyond array length"},
    UncaughtCase{"application-throws", "thrown by the main unit"}),
    [](const auto& info) { return case_name(info.param.mode); });

TEST(ExitHandlers, RunInReverseOrderOfRegistration) {
    const ChildResult result = run_child(child_program, {"exit-handlers"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "321");
}

// The streams are collected separately, so this shows that both texts appear, not which was
// written first.
TEST(ExitHandlers, RunAfterAnUncaughtError) {
    const ChildResult result = run_child(child_program, {"exit-handlers", "then-throw"});
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(result.err, "after handlers");
    EXPECT_EQ(result.out, "321");
}

TEST(ExitHandlers, LiteralsOutliveThem) {
    const ChildResult result = run_child(child_program, {"exit-handler-uses-literal"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "Static literals outlive the exit handlers.");
}

// A copy of the child program laid out as a bundle, in a folder of its own.
class Bundle : public testing::Test {
protected:
    void SetUp() override {
        // The canonical path has no symbolic links, so it can match the working directory the
        // child reports. The process id keeps simultaneous runs apart.
        root = fs::canonical(fs::temp_directory_path()) / ("runtime-bundle-" + std::to_string(getpid()));
        fs::create_directories(root / "Show.app/Contents/MacOS");
        executable = root / "Show.app/Contents/MacOS/show";
        fs::copy_file(child_program, executable, fs::copy_options::overwrite_existing);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, executable;
};

TEST_F(Bundle, ApplicationMainRunsFromTheFolderHoldingTheBundle) {
    // Starting in "/" proves that the program itself moved to the bundle's folder. The first
    // argument line is the executable because run_child passes it as argument zero.
    const ChildResult result = run_child(executable, {"application", "extra"}, "/");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "cwd=" + root.string() + "\n"
                          "runtime started=1\n"
                          "directory=" + root.string() + "\n"
                          "path=" + executable.string() + "\n"
                          "argument=" + executable.string() + "\n"
                          "argument=application\n"
                          "argument=extra\n");
}

TEST(Application, MainRunsFromTheExecutablesFolderOutsideABundle) {
    const std::string folder = fs::canonical(child_program).parent_path();
    const ChildResult result = run_child(child_program, {"application"}, "/");
    EXPECT_EQ(result.exit_status, 0);
    // Just the first output line matters here.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "cwd=" + folder);
}

}  // namespace
