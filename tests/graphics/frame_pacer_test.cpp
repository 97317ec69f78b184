// The millisecond timer's slots and the retrace-sync test, on a fake clock.
#include "graphics/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr Int no_sleep = -1;

// A clock that moves only when told to, or when the pacer sleeps.
struct FakeClock {
    Int now = 0;
    std::vector<Int> sleeps;
    FramePacer pacer{[this] { return now; }, [this](Int ms) {
                         sleeps.push_back(ms);
                         now += ms;
                     }};

    // One flip: `work` milliseconds of drawing first, then the wait. Returns
    // the sleep it asked for, or no_sleep.
    Int flip_after(Int work) {
        now += work;
        const std::size_t before = sleeps.size();
        pacer.wait_for_next_slot();
        return sleeps.size() > before ? sleeps.back() : no_sleep;
    }
};

struct Flip {
    Int work;            // milliseconds passed since the previous flip returned
    Int expected_sleep;  // or no_sleep
};

struct PacerCase {
    const char* name;
    Int rate;
    std::vector<Flip> flips;
    friend void PrintTo(const PacerCase& c, std::ostream* out) { *out << c.name; }
};

const PacerCase pacer_cases[] = {
    // Slots at 16, 33, 50, 66, 83: n * 1000 / 60 from the start.
    {"sleeps_to_each_slot", 60, {{0, 16}, {0, 17}, {5, 12}, {0, 16}, {10, 7}}},
    {"late_call_restarts_the_count", 60, {{0, 16}, {20, no_sleep}, {0, 16}, {4, 13}}},
    {"call_exactly_at_its_slot_does_not_sleep", 60, {{16, no_sleep}, {0, 16}, {0, 17}}},
    // The clock jumps back: 1000 ms or more before the slot is no wait.
    {"a_second_early_restarts", 60, {{0, 16}, {-983, no_sleep}, {0, 16}}},
    {"just_under_a_second_early_sleeps", 60, {{0, 16}, {-982, 999}, {0, 17}}},
    {"rate_of_100_has_10_ms_slots", 100, {{0, 10}, {3, 7}, {0, 10}}},
    {"rate_0_is_unpaced", 0, {{0, no_sleep}, {5, no_sleep}}},
};

class FramePacerSlots : public testing::TestWithParam<PacerCase> {};

TEST_P(FramePacerSlots, SleepsAsTheSlotRuleSays) {
    const PacerCase& c = GetParam();
    FakeClock clock;
    clock.now = 5000;
    clock.pacer.start(c.rate);
    for (std::size_t i = 0; i < c.flips.size(); ++i) {
        EXPECT_EQ(clock.flip_after(c.flips[i].work), c.flips[i].expected_sleep) << "flip " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FramePacerSlots, testing::ValuesIn(pacer_cases),
                         [](const testing::TestParamInfo<PacerCase>& info) { return std::string(info.param.name); });

TEST(FramePacer, SixtyFlipsAtSixtyHertzTakeExactlyOneSecond) {
    FakeClock clock;
    clock.now = 123;
    clock.pacer.start(60);
    for (int i = 0; i < 60; ++i) clock.flip_after(3);
    EXPECT_EQ(clock.now, 123 + 1000);
}

TEST(FramePacer, CountsFromTheMomentOfTheLateCall) {
    FakeClock clock;
    clock.pacer.start(60);
    clock.flip_after(40);  // late: the count restarts at 40
    EXPECT_EQ(clock.flip_after(0), 16);
    EXPECT_EQ(clock.flip_after(0), 17);
    EXPECT_EQ(clock.now, 40 + 33);
}

TEST(FramePacer, SlotsSurviveTheIntClockWrapping) {
    FakeClock clock;
    clock.now = 2147483647 - 20;
    clock.pacer.start(60);
    EXPECT_EQ(clock.flip_after(0), 16);
    // The next slot lies past the largest Int; the clock wraps to the most
    // negative one, which looks like a jump back of far more than a second.
    clock.now = -2147483647 - 1;
    EXPECT_EQ(clock.flip_after(0), no_sleep);
    EXPECT_EQ(clock.flip_after(0), 16);
}

// Each present takes the listed milliseconds on the fake clock.
struct RetraceCase {
    const char* name;
    Int rate;
    std::vector<Int> present_times;  // repeated to fill every attempt when shorter
    bool confirmed;
    int presents;  // how many presents it made
    friend void PrintTo(const RetraceCase& c, std::ostream* out) { *out << c.name; }
};

const RetraceCase retrace_cases[] = {
    {"three_exact_frames", 60, {16, 16, 16}, true, 3},
    {"within_a_millisecond_either_way", 60, {15, 17, 16}, true, 3},
    {"a_miss_starts_the_run_again", 60, {16, 16, 18, 16, 16, 16}, true, 6},
    {"slow_presents_never_confirm", 60, {33}, false, 100},
    {"unsynced_presents_never_confirm", 60, {1}, false, 100},
    {"two_in_a_row_are_not_enough", 60, {16, 16, 5}, false, 100},
    {"period_follows_the_rate", 50, {20, 19, 21}, true, 3},
};

class RetraceSync : public testing::TestWithParam<RetraceCase> {};

TEST_P(RetraceSync, ConfirmedOnlyByThreeFramePeriodsInARow) {
    const RetraceCase& c = GetParam();
    Int now = 777;
    int presents = 0;
    const bool confirmed = retrace_sync_confirmed(
        c.rate, [&] { return now; },
        [&] {
            now += c.present_times[static_cast<std::size_t>(presents) % c.present_times.size()];
            ++presents;
        });
    EXPECT_EQ(confirmed, c.confirmed);
    EXPECT_EQ(presents, c.presents);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetraceSync, testing::ValuesIn(retrace_cases),
                         [](const testing::TestParamInfo<RetraceCase>& info) { return std::string(info.param.name); });

}  // namespace
