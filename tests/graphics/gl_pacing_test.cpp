// The pacing choice and flip_display on the real display, with a fake clock in
// place of the system driver.
#include <SDL.h>

#include <string>
#include <vector>

#include "display_test_support.h"
#include "graphics/gl_draw_driver.h"
#include "runtime/unit.h"
#include "system/system.h"

namespace {

// Every reading first moves the clock on by `step`; sleeps move it by their
// length.
class FakeSystem : public SystemDriver {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    Int now = 10000;
    Int step = 0;
    std::vector<Int> sleeps;

    Int milliseconds() override { return now += step; }
    void wait_milliseconds(Int ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
    void poll_events() override {}
};

const ObjectClass FakeSystem::klass{"FakeSystem", &SystemDriver::klass};

struct PacingCase {
    const char* name;
    Int ms_per_present;  // what each present seems to take while the pacing is chosen
    GlDrawDriver::Pacing expected;
    std::vector<Int> sleeps;  // of three flips, each after 5 ms of drawing
    friend void PrintTo(const PacingCase& c, std::ostream* out) { *out << c.name; }
};

const PacingCase pacing_cases[] = {
    {"presents_at_the_frame_period_keep_retrace_sync", 16, GlDrawDriver::Pacing::retrace_sync, {}},
    {"presents_off_the_period_give_the_timer", 18, GlDrawDriver::Pacing::timer, {11, 12, 12}},
    {"instant_presents_give_the_timer", 0, GlDrawDriver::Pacing::timer, {11, 12, 12}},
};

class Pacing : public testing::TestWithParam<PacingCase> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
        runtime_unit_init();
        unit_init_gl_2d();
        previous_ = system_driver();
        clock_ = new FakeSystem();
        set_system_driver(clock_);
    }
    void TearDown() override {
        if (clock_) set_system_driver(previous_);
    }

    Ref<SystemDriver> previous_;
    Ref<FakeSystem> clock_;
};

TEST_P(Pacing, ChoiceAtOpenDecidesHowFlipsWait) {
    const PacingCase& c = GetParam();
    clock_->step = c.ms_per_present;
    open_display(800, 600, 16, 60);
    auto* driver = static_cast<GlDrawDriver*>(draw_driver());
    EXPECT_EQ(driver->pacing(), c.expected);

    // From here the clock moves only by drawing and sleeping. The count of
    // slots starts when the choice was made.
    clock_->step = 0;
    clock_->sleeps.clear();
    for (int i = 0; i < 3; ++i) {
        clock_->now += 5;
        flip_display();
    }
    EXPECT_EQ(clock_->sleeps, c.sleeps);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pacing, testing::ValuesIn(pacing_cases),
                         [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

// flip_display presents and waits, nothing more: window-system events stay
// queued for whoever reads them.
TEST_F(DisplayTest, FlipLeavesEventsInTheQueue) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    flip_display();
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT), 1);
}

}  // namespace
