// The built program, for real: on the X server in $DISPLAY (800x600x16), with
// Mesa's software OpenGL and SDL's disk audio driver; Escape through xdotool;
// what the screen shows through screenshots of the root window.
//
// ORVALLINE_SMALL_DISPLAY names an X server with only 1024x768. Set
// ORVALLINE_SCREENSHOT_DIR to keep one PNG of each kind of screen seen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string command_output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// One run of the program, started with some environment variables changed.
class ProgramRun {
public:
    ProgramRun(const std::string& name, std::vector<std::pair<std::string, std::string>> env) {
        dir_ = fs::path(testing::TempDir()) / ("orvalline_" + name + "_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        stderr_path_ = dir_ / "stderr.txt";
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            for (const auto& [key, value] : env) setenv(key.c_str(), in_dir(value).c_str(), 1);
            execl(ORVALLINE_PROGRAM, ORVALLINE_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ProgramRun() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    const fs::path& dir() const { return dir_; }
    pid_t pid() const { return pid_; }
    // "@/name" in an environment value stands for a file in the run's folder.
    std::string in_dir(const std::string& value) const {
        return value.rfind("@/", 0) == 0 ? (dir_ / value.substr(2)).string() : value;
    }
    bool running() { return pid_ > 0 && !status_ && !poll(); }

    // The exit status, or nothing when the program was still running after
    // `limit` (it is then killed).
    std::optional<int> wait(std::chrono::seconds limit) {
        while (running() && Clock::now() - started_ < limit) std::this_thread::sleep_for(20ms);
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return std::nullopt;
        }
        return status_;
    }
    double seconds() const { return std::chrono::duration<double>(ended_ - started_).count(); }
    // Standard error without the notice that SDL's disk audio driver writes
    // there ("CRITICAL: You are using the SDL disk i/o audio driver!", ...).
    std::string standard_error() const {
        std::string text = read_file(stderr_path_), kept;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            if (text.compare(at, 10, "CRITICAL: ") != 0) kept.append(text, at, end - at);
            at = end;
        }
        return kept;
    }

private:
    bool poll() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        ended_ = Clock::now();
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    fs::path dir_, stderr_path_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    Clock::time_point started_, ended_;
};

// A screenshot of the root window, 8-bit RGB.
struct Screen {
    int width = 800, height = 600;
    std::string rgb;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

std::optional<Screen> screenshot(const std::string& display, const fs::path& file) {
    const std::string command = "import -display " + display + " -window root -depth 8 rgb:" + file.string() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    Screen screen;
    screen.rgb = read_file(file);
    if (screen.rgb.size() != 800u * 600u * 3u) return std::nullopt;
    return screen;
}

bool is_black(const unsigned char* p) { return p[0] < 24 && p[1] < 24 && p[2] < 24; }
bool is_green(const unsigned char* p) { return p[1] >= 100 && p[0] < 60 && p[2] < 60; }
bool is_red(const unsigned char* p) { return p[0] >= 150 && p[1] < 60 && p[2] < 60; }
// Red or its darker shades: what the farewell's red tint leaves of any pixel.
bool is_reddish(const unsigned char* p) { return p[1] < 60 && p[2] < 60; }

enum class Kind { other, scroller, spheres, farewell_lines, bye };
const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::scroller: return "scroller";
        case Kind::spheres: return "spheres";
        case Kind::farewell_lines: return "farewell_lines";
        case Kind::bye: return "bye";
        default: return "other";
    }
}

// What a screen shows, by where its pixels are:
//   scroller: green, and nothing lit outside the band y 260..460;
//   spheres: lit pixels in the top-left 640x480 only, above red text from y 500;
//   farewell lines: red shades only, the first line's band (y 100..160) lit,
//     nothing from y 500 on;
//   bye: red from y 500 on and nothing lit above.
Kind classify(const Screen& s) {
    long green = 0, lit_outside_band = 0, lit_top_left = 0, lit_right_or_gap = 0, red_below = 0, lit_below = 0, lit_above = 0,
         not_reddish = 0, red_first_line = 0;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const unsigned char* p = s.at(x, y);
            if (is_black(p)) continue;
            green += is_green(p);
            if (y < 260 || y > 460) ++lit_outside_band;
            if (x < 640 && y < 480) ++lit_top_left;
            if ((x >= 640 && y < 480) || (y >= 480 && y < 500)) ++lit_right_or_gap;
            if (y >= 500) {
                ++lit_below;
                red_below += is_red(p);
            } else {
                ++lit_above;
            }
            not_reddish += !is_reddish(p);
            if (y >= 100 && y < 160 && is_red(p)) ++red_first_line;
        }
    }
    if (green > 300 && lit_outside_band == 0) return Kind::scroller;
    if (lit_top_left > 300 && lit_right_or_gap == 0 && red_below > 300) return Kind::spheres;
    if (not_reddish == 0 && red_first_line > 100 && lit_below == 0) return Kind::farewell_lines;
    if (not_reddish == 0 && red_below > 100 && lit_above == 0) return Kind::bye;
    return Kind::other;
}

// The whole decoded track as 16-bit stereo frames, interleaved.
std::vector<std::int16_t> decode_track(const fs::path& ogg, long max_frames) {
    std::vector<std::int16_t> samples;
    OggVorbis_File file;
    if (ov_fopen(ogg.c_str(), &file) != 0) return samples;
    char buffer[8192];
    int section = 0;
    while (static_cast<long>(samples.size()) < max_frames * 2) {
        const long got = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &section);
        if (got <= 0) break;
        const auto* from = reinterpret_cast<const std::int16_t*>(buffer);
        samples.insert(samples.end(), from, from + got / 2);
    }
    ov_clear(&file);
    if (static_cast<long>(samples.size()) > max_frames * 2) samples.resize(static_cast<std::size_t>(max_frames * 2));
    return samples;
}

std::vector<std::int16_t> read_samples(const fs::path& raw) {
    const std::string bytes = read_file(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

long first_sound(const std::vector<std::int16_t>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0) return static_cast<long>(i);
    }
    return -1;
}

const fs::path track = fs::path(ORVALLINE_MEDIA_DIR) / "turbogirl.ogg";

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        display = environment("DISPLAY");
        if (display.empty()) GTEST_SKIP() << "no X server in DISPLAY";
    }
    std::string display;
};

TEST_F(Program, PlaysEverySceneAndTheMusicToTheEndWithStatusZero) {
    ProgramRun run("full", {{"DISPLAY", display}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "@/audio.raw"}});
    const std::string keep_dir = environment("ORVALLINE_SCREENSHOT_DIR");

    // Screenshots about once a second, each sorted by what it shows.
    std::vector<Kind> seen;
    std::vector<double> seen_at;
    const Clock::time_point start = Clock::now();
    while (run.running() && Clock::now() - start < 200s) {
        const fs::path shot = run.dir() / "screen.rgb";
        if (std::optional<Screen> screen = screenshot(display, shot)) {
            const Kind kind = classify(*screen);
            if (kind != Kind::other && std::find(seen.begin(), seen.end(), kind) == seen.end() && !keep_dir.empty()) {
                const std::string command = "convert -size 800x600 -depth 8 rgb:" + shot.string() + " " + keep_dir + "/" +
                                            kind_name(kind) + ".png";
                EXPECT_EQ(std::system(command.c_str()), 0);
            }
            seen.push_back(kind);
            seen_at.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::this_thread::sleep_for(900ms);
    }
    const std::optional<int> status = run.wait(10s);
    ASSERT_TRUE(status) << "still running after 200 s";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run.standard_error(), "");
    // 3451 frames at no more than 60 a second, then 13 s of farewell.
    EXPECT_GE(run.seconds(), 3451.0 / 60.0 + 13.0);

    // Each kind of screen in the show's order.
    std::string timeline;
    for (std::size_t i = 0; i < seen.size(); ++i) timeline += std::to_string(seen_at[i]).substr(0, 5) + " " + kind_name(seen[i]) + "\n";
    auto first = [&](Kind kind) {
        auto it = std::find(seen.begin(), seen.end(), kind);
        return it == seen.end() ? -1 : static_cast<int>(it - seen.begin());
    };
    const int scroller = first(Kind::scroller), spheres = first(Kind::spheres), lines = first(Kind::farewell_lines), bye = first(Kind::bye);
    EXPECT_GE(scroller, 0) << timeline;
    EXPECT_GT(spheres, scroller) << timeline;
    EXPECT_GT(lines, spheres) << timeline;
    EXPECT_GT(bye, lines) << timeline;

    // The disk audio holds the track from its first sample on, after the
    // silence from the opening of the device to the start of the music.
    const std::vector<std::int16_t> played = read_samples(run.dir() / "audio.raw");
    const std::vector<std::int16_t> decoded = decode_track(track, 44100 * 10);
    ASSERT_EQ(decoded.size(), 44100u * 10u * 2u);
    const long played_start = first_sound(played), decoded_start = first_sound(decoded);
    ASSERT_GE(played_start, 0) << "the disk audio is silent";
    ASSERT_GE(decoded_start, 0);
    const long offset = played_start - decoded_start;
    ASSERT_GE(offset, 0);
    EXPECT_EQ(offset % 2, 0) << "left and right swapped";
    ASSERT_GE(static_cast<long>(played.size()), offset + static_cast<long>(decoded.size())) << "less than 10 s of music played";
    long differing = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) differing += played[static_cast<std::size_t>(offset) + i] != decoded[i];
    EXPECT_EQ(differing, 0) << "samples of the first 10 s that differ from the decoded track";
    // About 70 s of output at 44.1 kHz stereo.
    EXPECT_GT(played.size(), 44100u * 2u * 60u);
}

TEST_F(Program, EscapeWhileLoadingEndsTheShowWithStatusZeroBeforeTheFirstScene) {
    ProgramRun run("escape", {{"DISPLAY", display}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "@/audio.raw"}});
    // Escape goes to the window under the pointer (the display centres the
    // pointer on the show's window), so it is sent only once that window
    // exists, and then again and again until the program ends. Only a key
    // taken while the show loads ends it early.
    const std::string on_display = "DISPLAY=" + display + " ";
    const std::string find_window = on_display + "xdotool search --pid " + std::to_string(run.pid()) + " 2>/dev/null";
    const std::string press = on_display + "xdotool key --delay 0 Escape >/dev/null 2>&1";
    bool window = false;
    const Clock::time_point start = Clock::now();
    while (run.running() && Clock::now() - start < 30s) {
        if (!window) window = !command_output(find_window).empty();
        if (window) (void)std::system(press.c_str());
        std::this_thread::sleep_for(50ms);
    }
    const std::optional<int> status = run.wait(30s);
    ASSERT_TRUE(status) << "Escape did not end the show";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run.standard_error(), "");
    // The scroller alone lasts 24 s.
    EXPECT_LT(run.seconds(), 20.0);
}

TEST_F(Program, WithoutAnAudioDeviceRunsSilentlyToTheEnd) {
    ProgramRun run("silent", {{"DISPLAY", display}, {"SDL_AUDIODRIVER", "none_such"}});
    const std::optional<int> status = run.wait(200s);
    ASSERT_TRUE(status) << "still running after 200 s";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run.standard_error(), "");
    EXPECT_GE(run.seconds(), 3451.0 / 60.0 + 13.0);
}

TEST(ProgramOnASmallDisplay, ReportsTheMissingModeWithStatus255AndLoadsNothing) {
    const std::string small = environment("ORVALLINE_SMALL_DISPLAY");
    if (small.empty()) GTEST_SKIP() << "no 1024x768-only X server in ORVALLINE_SMALL_DISPLAY";
    ProgramRun run("small", {{"DISPLAY", small}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "@/audio.raw"}});
    const std::optional<int> status = run.wait(30s);
    ASSERT_TRUE(status) << "still running after 30 s";
    EXPECT_EQ(*status, 255);
    EXPECT_EQ(run.standard_error(), "Graphics mode does not exist");
    // The audio device opened before the display; no music ever reached it.
    const std::vector<std::int16_t> played = read_samples(run.dir() / "audio.raw");
    EXPECT_EQ(first_sound(played), -1) << "music played";
}

}  // namespace
