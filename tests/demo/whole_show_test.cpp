// The whole show, start-up to exit, on the recording draw driver and a
// virtual clock. The show ends its process, so each run happens in a child
// process; the child writes what it saw into shared memory, and the exit
// status comes back through waitpid.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/recording_draw_driver.h"
#include "runtime/application.h"
#include "runtime/exit_handlers.h"
#include "show.h"
#include "streams/embedded.h"
#include "virtual_system.h"

#include "watched_frees.h"

namespace {

// The watched objects.
enum Watched { apple, sphere, x_table, y_table, credit, first_number, last_number, watched_count };
// Indexed by Watched, so both lists must keep the same order. The same indices select the slots in
// watch, which has room for eight.
const char* const watched_names[] = {"apple_image", "sphere_image", "x_angles", "y_angles", "credit_text", "\"1999\"", "\"0\""};

// One recorded draw call, flattened for shared memory.
struct TracedCall {
    // Plain values and arrays only: a string or pointer would refer to the child's own memory and
    // mean nothing in the parent. The longest text expected, the 62-character credit line, fits in
    // the 80 bytes with its terminator.
    DrawCall::Kind kind;
    Float x, y;
    Colour colour;
    char image;     // 'A' apple, 'S' sphere, '?' another, '-' none
    Int font_size;  // -1 for the default font
    Int width, height, depth, rate;
    char text[80];
};

// Everything a child reports. Lives in memory shared with the parent.
struct Report {
    // The starting values are mostly ones the checks reject, so a child that ends before filling a
    // field in fails the test. That is why audio_playing_at_last_exit starts as true while its
    // neighbour starts as false.
    bool reached_key_test = false;
    Int registry_count = 0;
    char registry_names[5][24] = {};
    Int registry_sizes[5] = {};
    Float sphere_handle_x = -1, sphere_handle_y = -1, apple_handle_x = -1, apple_handle_y = -1;
    Colour colour_at_key_test;
    Int font_size_at_key_test = 0;

    bool outside_sentinel_destroyed = false;
    bool inside_sentinel_destroyed = false;
    bool freed[watched_count] = {};
    // Stays false when the tables were not read, which tells a skipped reading from angles that
    // are really 0.
    bool angles_read = false;
    Int x_angles[64] = {}, y_angles[64] = {};

    char exit_log[4][16] = {};
    Int exit_log_count = 0;
    bool audio_playing_at_display_exit = false;
    bool audio_playing_at_last_exit = true;

    bool returned = false;
    Int second_call_result = -1;
    Int calls_made_by_second_call = -1;
    Int registry_count_after_second_call = -1;
    Int escape_hits_left = -1;

    Int wait_count = 0;
    Int waits[16] = {};
    Int wait_after_call[16] = {};  // index of the last call made before each wait

    Int call_count = 0;
    // A full show needs 1451 * 3 calls for the scroller, 2000 * 68 for the spheres and 16 for the
    // farewell, 140369 together with only the start-up's few to add. Calls past the limit are
    // dropped, so a longer show needs a larger value.
    static constexpr Int max_calls = 160'000;
    TracedCall calls[max_calls];
};

// Whatever happens to the keyboard and when.
struct Scenario {
    // Also becomes the test's name and part of the audio file's name, so it has to be unique and
    // made of letters and digits.
    const char* name;
    std::function<void(VirtualSystem&)> keys;  // called once the drivers are in place
    // Chooses the expectations: true when the key comes early enough to end the show before its
    // first scene, false when the full show must run in spite of it.
    bool escapes;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

void press_escape() {
    key_went_down(key_escape);
    key_went_up(key_escape);
}

// An object that nothing refers to, so its destructor tells whether a flush reached it. The flag
// it sets lies in the shared report and outlives the object.
class Sentinel : public Object {
public:
    explicit Sentinel(bool* destroyed) : destroyed_(destroyed) {}
    ~Sentinel() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

// SDL's device ids start at 1, and an id without an open device reports stopped, so probing a
// range needs no knowledge of which id the show was given.
bool any_audio_playing() {
    for (SDL_AudioDeviceID id = 1; id <= 16; ++id) {
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return true;
    }
    return false;
}

// The child's state (only ever set in the child).
Report* report = nullptr;
const Scenario* scenario = nullptr;
ShowValues* show = nullptr;
Image* traced_apple = nullptr;
Image* traced_sphere = nullptr;
class TracingDriver;
TracingDriver* tracer = nullptr;
VirtualSystem* clock_driver = nullptr;

// Copies at most 15 characters into a zero-filled entry of 16, which keeps the terminator. Entries
// after the fourth are ignored.
void log_exit(const char* what) {
    if (report->exit_log_count < 4) std::strncpy(report->exit_log[report->exit_log_count++], what, 15);
}

void on_display_exit() {
    log_exit("display");
    report->audio_playing_at_display_exit = any_audio_playing();
}

// The recording driver, registering an exit handler when it makes the display
// as the real display driver does, and watching the countdown's texts.
class TracingDriver : public RecordingDrawDriver {
public:
    void create_display(Int width, Int height, Int depth, Int rate_and_flags) override {
        RecordingDrawDriver::create_display(width, height, depth, rate_and_flags);
        // Registered once however often a display is made, so a second display could not add
        // another entry to the exit log.
        if (!registered_) register_exit_handler(on_display_exit);
        registered_ = true;
    }
    void draw_text(String* text, Float x, Float y, const DrawState& state) override {
        RecordingDrawDriver::draw_text(text, x, y, state);
        // The countdown's number is the text drawn at x 400; this keeps other texts out of the
        // watch. The address is noted while the string is alive, so a later free of it sets the
        // slot's flag.
        if (x != 400.0f) return;
        if (text->units() == u"1999") watch::address[first_number] = text;
        if (text->units() == u"0") watch::address[last_number] = text;
    }

private:
    bool registered_ = false;
};

Int font_size_of(const ImageFont* font) { return font == default_image_font() ? -1 : font ? font->size : 0; }

// Translates the recorded calls into the report at the very end, when the list is complete. Images
// are told apart by address alone, against the two noted at start-up, so they need not be alive
// any more.
void copy_calls() {
    for (const DrawCall& call : tracer->calls) {
        if (report->call_count == Report::max_calls) return;
        TracedCall& out = report->calls[report->call_count++];
        out.kind = call.kind;
        out.x = call.x;
        out.y = call.y;
        out.colour = call.colour;
        out.image = call.image == nullptr ? '-' : call.image == traced_apple ? 'A' : call.image == traced_sphere ? 'S' : '?';
        out.font_size = call.font ? font_size_of(call.font) : 0;
        out.width = call.width;
        out.height = call.height;
        out.depth = call.depth;
        out.rate = call.rate_and_flags;
        std::size_t n = 0;
        // Each unit is cut to one byte, which is enough for the plain ASCII texts expected here.
        // The bound n + 1 leaves room for the terminator.
        for (; n < call.text.size() && n + 1 < sizeof(out.text); ++n) out.text[n] = static_cast<char>(call.text[n]);
        out.text[n] = 0;
    }
}

// Runs last of all exit handlers: it was registered before the show started.
void on_last_exit() {
    log_exit("last");
    report->audio_playing_at_last_exit = any_audio_playing();
    for (int i = 0; i < watched_count; ++i) report->freed[i] = watch::freed[i].load();
    // The tables are read only when the show ended the process from inside, with its values still
    // in place. After a return, or once either table was freed, reading them would touch dead
    // memory.
    if (show && !report->returned && !report->freed[x_table] && !report->freed[y_table]) {
        for (Int i = 0; i < 64; ++i) {
            report->x_angles[i] = show->x_angles->int_at(i);
            report->y_angles[i] = show->y_angles->int_at(i);
        }
        report->angles_read = true;
    }
    if (tracer) copy_calls();
}

// What the start-up has made, seen from its one keyboard poll.
void note_start_up() {
    report->reached_key_test = true;
    report->registry_count = static_cast<Int>(embedded_file_count());
    for (std::size_t i = 0; i < embedded_file_count() && i < 5; ++i) {
        const EmbeddedFile& file = embedded_file(i);
        // The limit of 23 leaves the last of the 24 zeroed bytes as terminator; the longest name
        // expected, Jyk_style5a_2x.png, has 18 characters.
        std::strncpy(report->registry_names[i], string_to_cstring(file.name), 23);
        report->registry_sizes[i] = file.size;
    }
    traced_apple = show->apple_image;
    traced_sphere = show->sphere_image;
    if (traced_sphere) {
        report->sphere_handle_x = traced_sphere->handle_x;
        report->sphere_handle_y = traced_sphere->handle_y;
    }
    if (traced_apple) {
        report->apple_handle_x = traced_apple->handle_x;
        report->apple_handle_y = traced_apple->handle_y;
    }
    report->colour_at_key_test = draw_state().colour;
    report->font_size_at_key_test = font_size_of(draw_state().font);
    // The watch starts here because the five objects exist by now. From this point on, a free of
    // one of them is remembered until the exit handler copies the flags.
    watch::address[apple] = show->apple_image;
    watch::address[sphere] = show->sphere_image;
    watch::address[x_table] = show->x_angles;
    watch::address[y_table] = show->y_angles;
    watch::address[credit] = show->credit_text;
}

// The hook runs inside the show but before its display is made, so the tracer sees the create call
// too. The sentinel made here is newer than the one from run_child, and only this one is expected
// to be destroyed.
void install_test_drivers(ShowValues& values) {
    show = &values;
    new Sentinel(&report->inside_sentinel_destroyed);

    tracer = new TracingDriver();
    set_draw_driver(tracer);
    clock_driver = new VirtualSystem();
    set_system_driver(clock_driver);

    // About 60 frames a second.
    tracer->on_flip = [] { clock_driver->now += 17; };
    clock_driver->on_wait = [](Int ms) {
        if (report->wait_count < 16) {
            report->waits[report->wait_count] = ms;
            // The index of the newest recorded call at the moment of the wait. expect_farewell
            // compares it with the index of a flip to prove that nothing was drawn in between.
            report->wait_after_call[report->wait_count] = static_cast<Int>(tracer->calls.size()) - 1;
            ++report->wait_count;
        }
    };
    // Comes after the default hooks are set, so a scenario can wrap or replace them. One that
    // replaces on_flip has to move the clock itself. The poll hook is wrapped afterwards, which
    // keeps the scenario's own as the inner call.
    scenario->keys(*clock_driver);
    // The start-up is noted at the one poll, before the scenario's keys come.
    clock_driver->on_poll = [keys = clock_driver->on_poll](Int poll) {
        if (poll == 0) note_start_up();
        if (keys) keys(poll);
    };
}

[[noreturn]] void run_child(const Scenario& which, Report* shared, const std::string& audio_file) {
    // SIGALRM ends the child by signal, so the parent's waitpid returns and its WIFEXITED check
    // fails.
    alarm(120);  // a hung show must not hang the tests
    report = shared;
    scenario = &which;
    // Set in the child before the show starts SDL: the sound goes to a file and no real video is
    // needed, while the parent's environment stays as it was.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);

    register_exit_handler(on_last_exit);
    new Sentinel(&report->outside_sentinel_destroyed);  // pending from before the show
    set_before_display_hook(install_test_drivers);

    char name[] = "orvalline";
    char* argv[] = {name, nullptr};
    // Comes back only when Escape ended the show during loading. A full show ends the process
    // inside this call, so the lines below do not run and returned stays false.
    const Int status = application_main(1, argv, run_demo);

    report->returned = true;
    // The difference in recorded calls isolates what the second run_demo draws. Taking the Escape
    // hits comes last, so a hit left by either call would be counted.
    const std::size_t calls_before = tracer ? tracer->calls.size() : 0;
    report->second_call_result = run_demo();
    report->calls_made_by_second_call = static_cast<Int>((tracer ? tracer->calls.size() : 0) - calls_before);
    report->registry_count_after_second_call = static_cast<Int>(embedded_file_count());
    report->escape_hits_left = take_key_hits(key_escape);
    // The child must end here: going back through run_show would continue the parent's test run in
    // a second process.
    std::exit(status);
}

struct ChildResult {
    int wait_status = 0;
    Report* report = nullptr;
};

ChildResult run_show(const Scenario& which) {
    // Mapped shared and filled with the defaults before the fork, so both processes see the same
    // pages and the parent finds valid values even if the child dies at once.
    void* memory = mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Report();
    // The process id here is the parent's, taken before the fork, so both sides agree on the name
    // and test runs side by side do not share a file.
    const std::string audio_file = testing::TempDir() + "demo_whole_show_" + which.name + "_" + std::to_string(getpid()) + ".raw";

    const pid_t child = fork();
    if (child == 0) run_child(which, shared, audio_file);
    ChildResult result;
    result.report = shared;
    // Blocks until the child has ended; the child's alarm bounds the wait. Only then is the audio
    // file complete and free to be removed.
    waitpid(child, &result.wait_status, 0);
    std::filesystem::remove(audio_file);
    return result;
}

std::string text_of(const TracedCall& call) { return call.text; }

const char* const credit_line = " Tarvo77/Brinnacle presents 'Orvalline' for Brazenfall 2005...";

class WholeShow : public ::testing::TestWithParam<Scenario> {
protected:
    void TearDown() override {
        // Runs even when an assertion leaves the test early. The report holds only plain data, so
        // unmapping it without a destructor call loses nothing.
        if (result.report) munmap(result.report, sizeof(Report));
    }
    ChildResult result;
};

// Keeps what follows the last flip as one more frame, unlike split_frames, so the count is one
// above the number of flips. The pointers lead into the shared report and are valid until
// TearDown.
std::vector<std::vector<const TracedCall*>> frames_of(const Report& r, Int first_call) {
    std::vector<std::vector<const TracedCall*>> frames(1);
    for (Int i = first_call; i < r.call_count; ++i) {
        if (r.calls[i].kind == DrawCall::Kind::flip_display) frames.emplace_back();
        else frames.back().push_back(&r.calls[i]);
    }
    return frames;
}

void expect_start_up(const Report& r) {
    // A failed ASSERT leaves only this helper; Runs still goes on to the expectations for the
    // scenario.
    ASSERT_TRUE(r.reached_key_test);
    // The registry reads newest first; each medium with its file's own length.
    const char* const names[] = {"apple.png", "Jyk_style5a_2x.png", "turbogirl.ogg", "sphere.png", "alex.ttf"};
    ASSERT_EQ(r.registry_count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(r.registry_names[i], names[i]);
        EXPECT_EQ(r.registry_sizes[i], static_cast<Int>(std::filesystem::file_size(std::filesystem::path(ORVALLINE_MEDIA_DIR) / names[i])))
            << names[i];
    }
    // The sphere's handle is at its centre, while the apple keeps its handle in the top-left
    // corner.
    EXPECT_EQ(r.sphere_handle_x, 16.0f);
    EXPECT_EQ(r.sphere_handle_y, 16.0f);
    EXPECT_EQ(r.apple_handle_x, 0.0f);
    EXPECT_EQ(r.apple_handle_y, 0.0f);
    EXPECT_EQ(r.colour_at_key_test, (Colour{0, 160, 0}));
    EXPECT_EQ(r.font_size_at_key_test, 200);

    // The display opens once, 800x600 at 16 bits and 60 Hz, and the pointer is
    // hidden before anything is drawn.
    ASSERT_GE(r.call_count, 2);
    EXPECT_EQ(r.calls[0].kind, DrawCall::Kind::create_display);
    EXPECT_EQ(r.calls[0].width, 800);
    EXPECT_EQ(r.calls[0].height, 600);
    EXPECT_EQ(r.calls[0].depth, 16);
    EXPECT_EQ(r.calls[0].rate, 60);
    Int hide = -1, first_draw = -1;
    for (Int i = 0; i < r.call_count; ++i) {
        if (r.calls[i].kind == DrawCall::Kind::hide_pointer && hide < 0) hide = i;
        const bool draws = r.calls[i].kind == DrawCall::Kind::draw_text || r.calls[i].kind == DrawCall::Kind::draw_image ||
                           r.calls[i].kind == DrawCall::Kind::flip_display;
        if (draws && first_draw < 0) first_draw = i;
        EXPECT_FALSE(i > 0 && r.calls[i].kind == DrawCall::Kind::create_display) << "display made again at call " << i;
    }
    EXPECT_GE(hide, 0);
    // When Escape ends the loading nothing is drawn, first_draw stays -1 and there is no order to
    // check.
    if (first_draw >= 0) {
        EXPECT_LT(hide, first_draw);
    }

    // The flush keeps what was pending before the show, and the exit handlers
    // run display first, then audio.
    EXPECT_FALSE(r.outside_sentinel_destroyed);
    EXPECT_TRUE(r.inside_sentinel_destroyed);
    ASSERT_EQ(r.exit_log_count, 2);
    EXPECT_STREQ(r.exit_log[0], "display");
    EXPECT_STREQ(r.exit_log[1], "last");
    // The display's handler runs while the music still plays, and by the last handler the audio
    // has stopped. Together they place the audio's shutdown between the two.
    EXPECT_TRUE(r.audio_playing_at_display_exit);
    EXPECT_FALSE(r.audio_playing_at_last_exit);
}

void expect_escape_exit(const Report& r) {
    // The show came back to its caller instead of ending the process.
    EXPECT_TRUE(r.returned);
    for (Int i = 0; i < r.call_count; ++i) {
        const DrawCall::Kind kind = r.calls[i].kind;
        EXPECT_TRUE(kind != DrawCall::Kind::flip_display && kind != DrawCall::Kind::draw_text && kind != DrawCall::Kind::draw_image)
            << "a scene drew: call " << i;
    }
    EXPECT_EQ(r.wait_count, 0);
    // The flush back to the show's mark destroys the show's values.
    for (int i : {apple, sphere, x_table, y_table, credit}) EXPECT_TRUE(r.freed[i]) << watched_names[i];
    // A second call does nothing at all.
    EXPECT_EQ(r.second_call_result, 0);
    EXPECT_EQ(r.calls_made_by_second_call, 0);
    EXPECT_EQ(r.registry_count_after_second_call, 5);
    // Holding the key sends five key-downs. The show has to take them all, or the remainder would
    // be found here.
    EXPECT_EQ(r.escape_hits_left, 0);
}

// The farewell after the sphere scene's last flip: what each screen draws, in order.
struct ExpectedCall {
    // Position and colour are compared for texts and images only; a null text or a zero image
    // means there is none to compare.
    DrawCall::Kind kind;
    Float x, y;
    const char* text;  // draw_text
    char image;        // draw_image
};

void expect_farewell(const Report& r, Int first_call) {
    using K = DrawCall::Kind;
    // Only the first and the last screen clear, so the lines in between add up on the same picture
    // until "Bye !" stands alone.
    const ExpectedCall expected[] = {
        {K::clear_screen, 0, 0, nullptr, 0},
        {K::draw_text, 30, 100, "Support the Macintosh demo scene", 0},
        {K::flip_display, 0, 0, nullptr, 0},
        {K::draw_image, 200, 200, nullptr, 'A'},
        {K::draw_text, 250, 230, "Visit portal.macd.test", 0},
        {K::draw_image, 750, 200, nullptr, 'A'},
        {K::flip_display, 0, 0, nullptr, 0},
        {K::draw_image, 200, 300, nullptr, 'A'},
        {K::draw_text, 250, 330, "Visit www . macd.test", 0},
        {K::draw_image, 690, 300, nullptr, 'A'},
        {K::flip_display, 0, 0, nullptr, 0},
        {K::draw_text, 200, 450, "I ran out of time !", 0},
        {K::flip_display, 0, 0, nullptr, 0},
        {K::clear_screen, 0, 0, nullptr, 0},
        {K::draw_text, 370, 500, "Bye !", 0},
        {K::flip_display, 0, 0, nullptr, 0},
    };
    const Int count = static_cast<Int>(std::size(expected));
    // Also guards the loop below: with exactly 16 calls left, the index cannot run past the
    // recorded ones, and nothing may follow the last flip.
    ASSERT_EQ(r.call_count - first_call, count);
    std::vector<Int> flips;
    for (Int n = 0; n < count; ++n) {
        const TracedCall& call = r.calls[first_call + n];
        const ExpectedCall& want = expected[n];
        ASSERT_EQ(call.kind, want.kind) << "farewell call " << n;
        if (want.kind == K::flip_display) flips.push_back(first_call + n);
        if (want.kind != K::draw_text && want.kind != K::draw_image) continue;
        EXPECT_EQ(call.x, want.x) << "farewell call " << n;
        EXPECT_EQ(call.y, want.y) << "farewell call " << n;
        // The sphere scene leaves yellow as the draw colour, so the farewell has to set this red
        // itself.
        EXPECT_EQ(call.colour, (Colour{240, 0, 0})) << "farewell call " << n;
        if (want.text) {
            EXPECT_EQ(text_of(call), want.text);
            EXPECT_EQ(call.font_size, 40) << want.text;
        }
        if (want.image) {
            EXPECT_EQ(call.image, want.image) << "farewell call " << n;
        }
    }
    // Each screen is held by one sleep right after its flip.
    const Int holds[] = {2000, 2000, 2000, 2000, 5000};
    // The count covers the whole show, so five waits also mean that neither the scroller nor the
    // spheres slept. The holds add up to 13 seconds.
    ASSERT_EQ(r.wait_count, 5);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(r.waits[s], holds[s]) << "screen " << s + 1;
        EXPECT_EQ(r.wait_after_call[s], flips[static_cast<std::size_t>(s)]) << "screen " << s + 1;
    }
}

Float sphere_x(Int i, Int updates) { return static_cast<Float>(320.0 + sin_degrees((10 * i) % 360 + updates) * 304.0); }
Float sphere_y(Int i, Int updates) { return static_cast<Float>(240.0 + sin_degrees(3 * i + 2 * updates) * 224.0); }

void expect_full_show(const Report& r) {
    EXPECT_FALSE(r.returned);
    Int first_flip = -1;
    for (Int i = 0; i < r.call_count && first_flip < 0; ++i) {
        if (r.calls[i].kind == DrawCall::Kind::flip_display) first_flip = i;
    }
    ASSERT_GE(first_flip, 2);
    // The scroller's first frame: the clear and draw just before the first flip.
    const Int scroller_start = first_flip - 2;
    const auto frames = frames_of(r, scroller_start);
    // 1451 scroller frames, 2000 sphere frames and 5 farewell screens, then the part after the
    // last flip, which expect_farewell requires to be empty.
    ASSERT_EQ(frames.size(), 1451u + 2000u + 5u + 1u);

    for (Int k = 0; k < 1451; ++k) {
        const auto& frame = frames[static_cast<std::size_t>(k)];
        ASSERT_EQ(frame.size(), 2u) << "scroller frame " << k;
        ASSERT_EQ(frame[0]->kind, DrawCall::Kind::clear_screen) << "scroller frame " << k;
        ASSERT_EQ(frame[1]->kind, DrawCall::Kind::draw_text) << "scroller frame " << k;
        ASSERT_EQ(text_of(*frame[1]), credit_line) << "scroller frame " << k;
        ASSERT_EQ(frame[1]->x, static_cast<Float>(640 - 5 * k)) << "scroller frame " << k;
        ASSERT_EQ(frame[1]->y, 260.0f) << "scroller frame " << k;
        ASSERT_EQ(frame[1]->colour, (Colour{0, 160, 0})) << "scroller frame " << k;
        ASSERT_EQ(frame[1]->font_size, 200) << "scroller frame " << k;
    }

    // With a frame every 17 ms, every frame of the sphere scene updates.
    for (Int n = 0; n < 2000; ++n) {
        const auto& frame = frames[static_cast<std::size_t>(1451 + n)];
        ASSERT_EQ(frame.size(), 67u) << "sphere frame " << n;
        ASSERT_EQ(frame[0]->kind, DrawCall::Kind::clear_screen);
        for (Int i = 0; i < 64; ++i) {
            const TracedCall& draw = *frame[static_cast<std::size_t>(1 + i)];
            ASSERT_EQ(draw.kind, DrawCall::Kind::draw_image) << "sphere frame " << n;
            ASSERT_EQ(draw.image, 'S');
            ASSERT_EQ(draw.x, sphere_x(i, n)) << "sphere frame " << n << " sphere " << i;
            ASSERT_EQ(draw.y, sphere_y(i, n)) << "sphere frame " << n << " sphere " << i;
        }
        ASSERT_EQ(text_of(*frame[65]), "T-");
        // The count drops before it is drawn: frame 0 shows 1999 and frame 1999 shows 0.
        ASSERT_EQ(text_of(*frame[66]), std::to_string(1999 - n));
        ASSERT_EQ(frame[66]->x, 400.0f);
        ASSERT_EQ(frame[66]->font_size, 200) << "the sphere scene sets no font";
    }
    const auto& first_sphere_frame = frames[1451];
    EXPECT_EQ(first_sphere_frame[1]->colour, (Colour{0, 160, 0}));
    EXPECT_EQ(first_sphere_frame[1]->x, 320.0f);
    EXPECT_EQ(first_sphere_frame[1]->y, 240.0f);
    // Entry 0 is the clear, so entry 10 is sphere 9 at 90 degrees, 320 + 304, and entry 64 is
    // sphere 63 at 270 degrees, 320 - 304.
    EXPECT_EQ(first_sphere_frame[10]->x, 624.0f);
    EXPECT_EQ(first_sphere_frame[64]->x, 16.0f);
    EXPECT_EQ(frames[1452][1]->colour, (Colour{240, 0, 0}));

    // The farewell starts right after the sphere scene's last flip.
    Int flips_seen = 0, farewell_start = -1;
    for (Int i = scroller_start; i < r.call_count; ++i) {
        // The counter moves only on flips, because && skips it for other calls. Flip 3451 = 1451 +
        // 2000 closes the last sphere frame.
        if (r.calls[i].kind == DrawCall::Kind::flip_display && ++flips_seen == 3451) farewell_start = i + 1;
    }
    expect_farewell(r, farewell_start);

    ASSERT_TRUE(r.angles_read);
    for (Int i = 0; i < 64; ++i) {
        EXPECT_EQ(r.x_angles[i], (10 * i) % 360 + 2000) << i;
        EXPECT_EQ(r.y_angles[i], 3 * i + 4000) << i;
    }
    // The process ends from inside the show, so its values are never released. The countdown's
    // strings are temporary, and a flush must have destroyed them by then.
    for (int i : {apple, sphere, x_table, y_table, credit}) EXPECT_FALSE(r.freed[i]) << watched_names[i] << " was destroyed";
    for (int i : {first_number, last_number}) EXPECT_TRUE(r.freed[i]) << watched_names[i] << " survived the final flush";
}

TEST_P(WholeShow, Runs) {
    result = run_show(GetParam());
    // A crash or the alarm ends the child by signal, which leaves no exit status to compare.
    ASSERT_TRUE(WIFEXITED(result.wait_status)) << "the show died of signal " << WTERMSIG(result.wait_status);
    EXPECT_EQ(WEXITSTATUS(result.wait_status), 0);
    const Report& r = *result.report;
    expect_start_up(r);
    if (GetParam().escapes) expect_escape_exit(r);
    else expect_full_show(r);
}

INSTANTIATE_TEST_SUITE_P(Demo, WholeShow, ::testing::Values(
    Scenario{"NoKey", [](VirtualSystem&) {}, false},
    Scenario{"EscapeWhileLoading", [](VirtualSystem& system) {
        // The wrapper notes the start-up before it calls this, so the key arrives with the
        // report's start-up part already filled in.
        system.on_poll = [](Int poll) { if (poll == 0) press_escape(); };
    }, true},
    Scenario{"EscapeHeldDownThroughLoading", [](VirtualSystem& system) {
        // The key-down and its auto-repeats, never released.
        system.on_poll = [](Int poll) { if (poll == 0) for (int i = 0; i < 5; ++i) key_went_down(key_escape); };
    }, true},
    Scenario{"EscapeDuringTheScroller", [](VirtualSystem&) {
        // Replaces the default hook, hence its own step of 17 ms. The waits come only in the
        // farewell, so the clock equals 1'001'700 at the hundredth flip and at no other; the full
        // show must still follow.
        tracer->on_flip = [] {
            clock_driver->now += 17;
            if (clock_driver->now == 1'000'000 + 17 * 100) press_escape();
        };
    }, false},
    Scenario{"EscapeDuringTheFarewell", [](VirtualSystem& system) {
        // The recording hook is copied before it is replaced, so the holds are still logged while
        // Escape comes after each one without cutting the farewell short.
        auto note_wait = system.on_wait;
        system.on_wait = [note_wait](Int ms) { note_wait(ms); press_escape(); };
    }, false}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
