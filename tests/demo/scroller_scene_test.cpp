/*
 * Runs the scroller scene once on the recording driver and checks its output frame by frame, then
 * the values and draw state it leaves. The calls are cut at the flips, and each frame must be
 * exactly one clear and one text.
 */
#include <gtest/gtest.h>

#include "scene_recording.h"

namespace {

TEST(ScrollerScene, DrawsTheLineFivePixelsFurtherLeftEachFrameFrom640ToMinus6610) {
    RecordedDisplay display;
    ShowValues show;
    show.credit_text = "credit"_s;
    show.scroll_x = 640.0f;
    set_draw_colour(0, 160, 0);
    ImageFont* font_before = draw_state().font;

    scroller_scene(show);

    const std::vector<Frame> frames = split_frames(display.recorder->calls);
    ASSERT_EQ(frames.size(), 1451u);
    // split_frames drops whatever follows the last flip, so a stray call there would show only
    // here.
    EXPECT_EQ(display.recorder->calls.back().kind, DrawCall::Kind::flip_display);
    for (Int k = 0; k < 1451; ++k) {
        const Frame& frame = frames[static_cast<std::size_t>(k)];
        ASSERT_EQ(frame.size(), 2u) << "frame " << k;
        ASSERT_EQ(frame[0].kind, DrawCall::Kind::clear_screen) << "frame " << k;
        ASSERT_EQ(frame[1].kind, DrawCall::Kind::draw_text) << "frame " << k;
        ASSERT_EQ(frame[1].text, u"credit") << "frame " << k;
        ASSERT_EQ(frame[1].x, static_cast<Float>(640 - 5 * k)) << "frame " << k;
        ASSERT_EQ(frame[1].y, 260.0f) << "frame " << k;
        ASSERT_EQ(frame[1].colour, (Colour{0, 160, 0})) << "frame " << k;
    }
    // The last of the 1451 frames has k = 1450: 640 - 5 * 1450 = -6610. One more step follows the
    // draw, hence -6615 below.
    EXPECT_EQ(frames.back()[1].x, -6610.0f);
    EXPECT_EQ(show.scroll_x, -6615.0f);
    EXPECT_EQ(show.scroller_frame, 1451);
    EXPECT_EQ(draw_state().colour, (Colour{0, 160, 0}));
    EXPECT_EQ(draw_state().font.get(), font_before);
}

}  // namespace
