/*
 * Runs the sphere scene on the recording driver with a scripted clock and compares the recorded
 * positions, colours and texts with values computed here. The fixture builds the picture and angle
 * tables, run() plays the scene for a chosen number of frames, and updates_drawn() works back from
 * positions to a count of angle updates. The parameterised cases use that count to pin down which
 * clock readings let an update happen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "scene_recording.h"

namespace {

// The start-up's tables: x angle (10 i) mod 360, y angle 3 i.
Int start_x_angle(Int i) { return (10 * i) % 360; }
// No reduction is needed: the last sphere, 63, starts at 189 degrees, still within one turn.
Int start_y_angle(Int i) { return 3 * i; }

// Where sphere i is drawn after `updates` angle updates.
Float sphere_x(Int i, Int updates) { return static_cast<Float>(320.0 + sin_degrees(start_x_angle(i) + updates) * 304.0); }
// The y angle moves two degrees an update, the x angle one. Results are compared with ==, so the
// double arithmetic and the single narrowing at the end have to stay as they are.
Float sphere_y(Int i, Int updates) { return static_cast<Float>(240.0 + sin_degrees(start_y_angle(i) + 2 * updates) * 224.0); }

Image* make_sphere_picture() {
    Pixmap pixels;
    pixels.width = 32;
    pixels.height = 32;
    pixels.has_alpha = true;
    pixels.rgba.assign(32 * 32 * 4, 255);
    Image* sphere = new Image(std::move(pixels), 0);
    centre_image_handle(sphere);
    return sphere;
}

class SphereScene : public ::testing::Test {
protected:
    void SetUp() override {
        sphere = make_sphere_picture();
        x_angles = new_array("i", 64);
        y_angles = new_array("i", 64);
        for (Int i = 0; i < 64; ++i) {
            x_angles->set_int(i, start_x_angle(i));
            y_angles->set_int(i, start_y_angle(i));
        }
        show.sphere_image = sphere;
        show.x_angles = x_angles;
        show.y_angles = y_angles;
        show.countdown = 2000;
        show.x_step = 1;
        show.y_step = 2;
        set_draw_colour(0, 160, 0);
    }

    // Runs the scene for `countdown` frames; `reading(frame, read)` is the
    // clock at the read-th reading (0, 1, ...) of that frame.
    std::vector<Frame> run(Int countdown, std::function<Int(Int frame, Int read)> reading) {
        show.countdown = countdown;
        // -1 equals no flip count, so the first read of frame 0 starts the read counter like that
        // of a later frame.
        Int frame_of_read = -1, reads_in_frame = 0;
        display.clock->reading = [&, reading] {
            if (frame_of_read != display.flips) {
                frame_of_read = display.flips;
                reads_in_frame = 0;
            }
            return reading(display.flips, reads_in_frame++);
        };
        sphere_scene(show);
        return split_frames(display.recorder->calls);
    }

    // About 60 frames a second: 17 ms apart, 1 ms between reads of a frame.
    static Int sixty_hertz(Int frame, Int read) { return 100'000 + 17 * frame + read; }

    // The number of angle updates each frame was drawn with, read back from
    // the positions of all 64 spheres; -1 for a frame that matches none. The
    // paths repeat after 360 updates, so the search starts at the frame before's.
    static std::vector<Int> updates_drawn(const std::vector<Frame>& frames) {
        std::vector<Int> result;
        Int at_least = 0;
        for (const Frame& frame : frames) {
            Int found = -1;
            for (Int u = at_least; u <= 2000 && found < 0; ++u) {
                // A clear and 64 spheres make 65 calls; a shorter frame gives -1 instead of being
                // indexed past its end.
                bool all = frame.size() >= 65;
                for (Int i = 0; all && i < 64; ++i) {
                    const DrawCall& draw = frame[1 + i];
                    all = draw.x == sphere_x(i, u) && draw.y == sphere_y(i, u);
                }
                if (all) found = u;
            }
            // The count just found stays in the next search, because a frame without an update in
            // between repeats it. An unmatched frame leaves the starting point alone.
            if (found >= 0) at_least = found;
            result.push_back(found);
        }
        return result;
    }

    // Declared first, so the drivers are in place before the references below are filled and are
    // still there when those are released in reverse order.
    RecordedDisplay display;
    ShowValues show;
    Ref<Image> sphere;
    Ref<Array> x_angles, y_angles;
};

TEST_F(SphereScene, FirstFrameDrawsTheStartingChainInTheStartUpColourOverTheCountdown) {
    const std::vector<Frame> frames = run(2000, sixty_hertz);
    ASSERT_EQ(frames.size(), 2000u);
    const Frame& first = frames.front();
    ASSERT_EQ(first.size(), 1u + 64u + 2u);
    EXPECT_EQ(first[0].kind, DrawCall::Kind::clear_screen);
    for (Int i = 0; i < 64; ++i) {
        const DrawCall& draw = first[1 + i];
        ASSERT_EQ(draw.kind, DrawCall::Kind::draw_image) << "sphere " << i;
        EXPECT_EQ(draw.image, sphere.get());
        EXPECT_EQ(draw.frame, 0);
        EXPECT_EQ(draw.colour, (Colour{0, 160, 0})) << "sphere " << i;
        EXPECT_EQ(draw.x, sphere_x(i, 0)) << "sphere " << i;
        EXPECT_EQ(draw.y, sphere_y(i, 0)) << "sphere " << i;
    }
    EXPECT_EQ(first[1].x, 320.0f);
    EXPECT_EQ(first[1].y, 240.0f);
    // Sphere 9 starts at 90 degrees: 320 + 304 = 624, the right end of the path. Sphere 63 starts
    // at 630 mod 360 = 270 degrees: 320 - 304 = 16, the left end.
    EXPECT_EQ(first[1 + 9].x, 624.0f);
    EXPECT_EQ(first[1 + 63].x, 16.0f);

    const DrawCall& label = first[65];
    const DrawCall& number = first[66];
    EXPECT_EQ(label.text, u"T-");
    EXPECT_EQ(label.x, 220.0f);
    EXPECT_EQ(label.y, 500.0f);
    EXPECT_EQ(number.text, u"1999");
    EXPECT_EQ(number.x, 400.0f);
    EXPECT_EQ(number.y, 500.0f);
    EXPECT_EQ(label.colour, (Colour{240, 0, 0}));
    EXPECT_EQ(number.colour, (Colour{240, 0, 0}));
}

TEST_F(SphereScene, CountsDownToZeroWithTheSpheresColouredByTheCountOfTheFrameBefore) {
    const std::vector<Frame> frames = run(2000, sixty_hertz);
    ASSERT_EQ(frames.size(), 2000u);

    // Frame n shows the number 2000 - n, but its spheres carry the colour chosen for 2001 - n.
    // White therefore covers the counts 800 to 601, which are frames 1201 to 1400, and yellow
    // starts with frame 1601, after the count 400. Frame 1 has no count before it and keeps the
    // start-up's green.
    struct Band { Int first_frame, last_frame; Colour spheres; };
    const Band bands[] = {
        {1, 1, {0, 160, 0}},
        {2, 1200, {240, 0, 0}},
        {1201, 1400, {255, 255, 255}},
        {1401, 1600, {240, 0, 0}},
        {1601, 2000, {240, 240, 0}},
    };
    for (const Band& band : bands) {
        for (Int n = band.first_frame; n <= band.last_frame; ++n) {
            const Frame& frame = frames[static_cast<std::size_t>(n - 1)];
            ASSERT_EQ(frame.size(), 67u) << "frame " << n;
            for (Int i = 0; i < 64; ++i) {
                ASSERT_EQ(frame[1 + i].colour, band.spheres) << "frame " << n << " sphere " << i;
            }
            const std::u16string shown(frame[66].text);
            ASSERT_EQ(shown, std::u16string(std::u16string_view(string_from_int(2000 - n)->units()))) << "frame " << n;
            ASSERT_EQ(frame[66].x, 400.0f) << "frame " << n;
            ASSERT_EQ(frame[65].colour, (Colour{240, 0, 0})) << "frame " << n;
        }
    }
    EXPECT_EQ(frames.back()[66].text, u"0");
    EXPECT_EQ(show.countdown, 0);
    // Yellow rather than the label's red: the colour for the next frame is chosen after the label
    // is drawn, even when no frame follows.
    EXPECT_EQ(draw_state().colour, (Colour{240, 240, 0}));
}

TEST_F(SphereScene, EveryFrameOfASixtyHertzClockUpdatesAndTheAnglesAreNeverReduced) {
    // The second reading of frame n, 100001 + 17n, becomes the last update, and the first reading
    // of the next frame is 100017 + 17n. That is 16 ms later, just over the limit of 15, so each
    // frame updates.
    const std::vector<Frame> frames = run(2000, sixty_hertz);
    const std::vector<Int> drawn = updates_drawn(frames);
    for (Int n = 0; n < 2000; ++n) ASSERT_EQ(drawn[static_cast<std::size_t>(n)], n) << "frame " << n;
    for (Int i = 0; i < 64; ++i) {
        EXPECT_EQ(x_angles->int_at(i), start_x_angle(i) + 2000) << i;
        EXPECT_EQ(y_angles->int_at(i), start_y_angle(i) + 4000) << i;
    }
}

// The clock readings of each frame, in the order they are read (a frame reads
// at most what it lists; the last one repeats), the number of updates that
// each frame's spheres show, and the number the scene leaves.
struct UpdateCase {
    const char* name;
    // One inner list for each frame, and the number of lists is the countdown. No list may be
    // empty, since the last entry is looked up as size() - 1. Frames expected not to update list a
    // single reading.
    std::vector<std::vector<Int>> readings;
    // Spheres are drawn before their frame's own update, so an update shows from the next frame
    // on. The first entry is 0 although the first frame updates, and updates_left also counts an
    // update made in the last frame.
    std::vector<Int> updates_shown;
    Int updates_left;
};

void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

class SphereAngleUpdate : public SphereScene, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(SphereAngleUpdate, FollowsTheClock) {
    const UpdateCase& c = GetParam();
    const std::vector<Frame> frames = run(static_cast<Int>(c.readings.size()), [&c](Int frame, Int read) {
        const std::vector<Int>& frame_readings = c.readings.at(static_cast<std::size_t>(frame));
        return frame_readings[std::min<std::size_t>(static_cast<std::size_t>(read), frame_readings.size() - 1)];
    });
    EXPECT_EQ(updates_drawn(frames), c.updates_shown);
    for (Int i = 0; i < 64; ++i) {
        EXPECT_EQ(x_angles->int_at(i), start_x_angle(i) + c.updates_left) << i;
        EXPECT_EQ(y_angles->int_at(i), start_y_angle(i) + 2 * c.updates_left) << i;
    }
}

// With the last update at top - 10, adding 15 passes the largest Int and wraps to INT_MIN + 4. A
// clock standing still at top - 10 is greater than that, so each frame updates.
constexpr Int top = INT_MAX;

// The first frame always updates: the clock is far past 0 + 15.
INSTANTIATE_TEST_SUITE_P(Demo, SphereAngleUpdate, ::testing::Values(
    UpdateCase{"ExactlyFifteenLaterMakesNoUpdateSixteenDoes",
               {{5000, 5000}, {5015}, {5016, 5016}, {5031}, {5032, 5032}},
               {0, 1, 1, 2, 2}, 3},
    UpdateCase{"TheSecondReadingBecomesLastUpdate",
               // Against the compared reading, 5000, the second frame would update.
               {{5000, 5040}, {5050}, {5056, 5056}},
               {0, 1, 1}, 2},
    UpdateCase{"ALateFrameMakesOneUpdateOnly",
               {{5000, 5000}, {5100, 5100}, {5116, 5116}},
               {0, 1, 2}, 3},
    UpdateCase{"AClockStandingStillMakesNoFurtherUpdate",
               {{5000, 5000}, {5000}, {5000}, {5000}},
               {0, 1, 1, 1}, 1},
    UpdateCase{"LastUpdateWithinFifteenOfTheLargestIntWrapsSoEveryFrameUpdates",
               {{top - 20, top - 10}, {top - 10}, {top - 10}, {top - 10}},
               {0, 1, 2, 3}, 4}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

}  // namespace
