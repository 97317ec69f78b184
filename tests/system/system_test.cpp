/*
 * Tests key counting, the clock, sleeping, sine in degrees and program exit. Keyboard tests either
 * script a fake driver or push events onto SDL's queue; in both cases take_key_hits() first polls
 * for events, which report presses and releases, and then returns and clears the hits for a key.
 * Key state outlives a test, so the fixtures reset it before each one. The exit test runs in a
 * forked child, because the call under test ends the process.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "runtime/exit_handlers.h"
#include "system/system.h"

namespace {

// A driver whose clock the test sets and whose key events the test scripts.
class ScriptedDriver : public SystemDriver {
public:
    Int now = 0;
    std::vector<Int> waits;
    std::vector<std::function<void()>> pending;  // run at the next poll
    Int polls = 0;

    Int milliseconds() override { return now; }
    // Moves the fake clock instead of sleeping, so the test takes no real time.
    void wait_milliseconds(Int ms) override { waits.push_back(ms); now += ms; }
    void poll_events() override {
        ++polls;
        // An event must not add to pending while this loop walks it. Clearing afterwards delivers
        // each event once.
        for (auto& event : pending) event();
        pending.clear();
    }
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_keyboard();
        // Must be read before the scripted driver replaces it, so that TearDown() can put it back.
        previous = system_driver();
        driver = new ScriptedDriver();
        set_system_driver(driver);
    }
    void TearDown() override { set_system_driver(previous); }
    ScriptedDriver* driver = nullptr;
    Ref<SystemDriver> previous;
};

TEST_F(KeyboardTest, HeldKeyCountsOncePressAgainCountsAgain) {
    // Three downs without an up are one press, as a held key that repeats would report.
    driver->pending = {[] { key_went_down(key_escape); }, [] { key_went_down(key_escape); },
                       [] { key_went_down(key_escape); }};
    EXPECT_EQ(take_key_hits(key_escape), 1);
    EXPECT_EQ(take_key_hits(key_escape), 0) << "hits are reset by the query";

    // The key is still down from the first batch, so the releases are what let both presses count.
    driver->pending = {[] { key_went_up(key_escape); }, [] { key_went_down(key_escape); },
                       [] { key_went_up(key_escape); }, [] { key_went_down(key_escape); }};
    EXPECT_EQ(take_key_hits(key_escape), 2);
}

TEST_F(KeyboardTest, QueryPollsFirstSoEventsBeforeItCount) {
    driver->pending = {[] { key_went_down(65); }};
    EXPECT_EQ(take_key_hits(65), 1);
    EXPECT_EQ(driver->polls, 1);
    EXPECT_EQ(take_key_hits(66), 0) << "keys are counted apart";
}

TEST_F(KeyboardTest, KeysOutsideTheRangeGiveNothing) {
    // Valid codes run from 1 to 255; presses outside that range must be dropped, while both ends
    // must count.
    for (Int key : {0, -1, 256, 1000}) {
        key_went_down(key);
        EXPECT_EQ(take_key_hits(key), 0) << key;
    }
    key_went_down(1);
    key_went_down(255);
    EXPECT_EQ(take_key_hits(1), 1);
    EXPECT_EQ(take_key_hits(255), 1);
}

TEST_F(KeyboardTest, ClockAndSleepGoToTheCurrentDriver) {
    driver->now = 1234;
    EXPECT_EQ(milliseconds(), 1234);
    wait_milliseconds(2000);
    EXPECT_EQ(milliseconds(), 3234);
    EXPECT_EQ(driver->waits, std::vector<Int>{2000});
    EXPECT_EQ(driver->polls, 0) << "neither the clock nor sleeping polls events";
}

// The SDL driver, fed by events pushed on SDL's own queue.
class SdlKeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        unit_init_event_queue();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        // A key left down by an earlier test would look held, and its next press would not count;
        // leftover events would be polled too.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        reset_keyboard();
    }

    static void push_key(Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        // SDL_PushEvent returns 1 when the event is queued and 0 when it is filtered out.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
};

TEST_F(SdlKeyboardTest, AutoRepeatOfAHeldKeyCountsOnce) {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 1);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 1);
    EXPECT_EQ(take_key_hits(key_escape), 1);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 1);
    EXPECT_EQ(take_key_hits(key_escape), 0) << "still held";
    push_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(take_key_hits(key_escape), 1);
}

TEST_F(SdlKeyboardTest, EventsWaitInTheQueueUntilTheQuery) {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    push_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    // Neither reading the clock nor sleeping takes events.
    (void)milliseconds();
    wait_milliseconds(1);
    // With no buffer, SDL_PeepEvents counts the queued events and leaves them there: one down and
    // one up.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP), 2);
    EXPECT_EQ(take_key_hits(key_escape), 1);
}

struct KeyCase {
    SDL_Scancode scancode;
    Int key;
};

class SdlKeyCodeTest : public SdlKeyboardTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SdlKeyCodeTest, MapsToThePlatformCode) {
    const KeyCase& c = GetParam();
    // The key is left down here; SetUp() resets it before the next case.
    push_key(SDL_KEYDOWN, c.scancode);
    EXPECT_EQ(take_key_hits(c.key), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, SdlKeyCodeTest,
                         ::testing::Values(KeyCase{SDL_SCANCODE_ESCAPE, 27}, KeyCase{SDL_SCANCODE_RETURN, 13},
                                           KeyCase{SDL_SCANCODE_BACKSPACE, 8}, KeyCase{SDL_SCANCODE_TAB, 9},
                                           KeyCase{SDL_SCANCODE_SPACE, 32}, KeyCase{SDL_SCANCODE_A, 65},
                                           KeyCase{SDL_SCANCODE_Z, 90}, KeyCase{SDL_SCANCODE_0, 48},
                                           KeyCase{SDL_SCANCODE_9, 57}, KeyCase{SDL_SCANCODE_LEFT, 37},
                                           KeyCase{SDL_SCANCODE_DOWN, 40}, KeyCase{SDL_SCANCODE_F1, 112},
                                           KeyCase{SDL_SCANCODE_F12, 123}));

TEST_F(SdlKeyboardTest, UnmappedKeyCountsForNoKey) {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY);
    SDL_PumpEvents();
    // The first query takes the event from the queue; the rest show that the press landed under no
    // other code.
    for (Int key = 1; key <= 255; ++key) EXPECT_EQ(take_key_hits(key), 0) << key;
}

TEST(SdlClock, CountsMillisecondsOfTheMonotonicClock) {
    unit_init_system();
    const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
    const auto reference = std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count();
    // Keeps the low 32 bits, so a long uptime wraps instead of failing the comparison.
    const Int expected = static_cast<Int>(static_cast<std::uint32_t>(reference));
    const Int before = ::milliseconds();
    // The unsigned difference also catches a clock that is behind: -1 becomes 4294967295, far
    // above 50.
    EXPECT_LE(static_cast<std::uint32_t>(before - expected), 50u) << "since system start, not since the program's";
    wait_milliseconds(30);
    const Int after = ::milliseconds();
    EXPECT_GE(after - before, 30) << "sleeps at least as long as asked";
}

TEST(SineInDegrees, IsTheCLibrarySineOfTheAngleInRadians) {
    // Exact values of sin on the Doubles nearest to the radian angles.
    const struct {
        // Compared exactly: 180 degrees has no exact radian value in a Double, so its sine is
        // about 1.2e-16 and not 0.
        Double degrees, sine;
    } cases[] = {{0.0, 0.0}, {90.0, 1.0}, {-90.0, -1.0}, {30.0, 0.49999999999999994}, {180.0, 1.2246467991473532e-16}};
    for (const auto& c : cases) EXPECT_EQ(sin_degrees(c.degrees), c.sine) << c.degrees;
}


TEST(EndProgram, ExitsWithStatusZeroRunningExitHandlersInReverse) {
    // None of the texts ends in a newline, so they can sit in the stdio buffer until exit flushes
    // it. A body that returned would leave with status 99 instead.
    const auto [status, output] = run_forked([] {
        register_exit_handler([] { std::printf("first "); });
        register_exit_handler([] { std::printf("second "); });
        register_exit_handler([] { std::printf("third "); });
        std::printf("body ");
        end_program();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "body third second first ");
}

}  // namespace
