/*
 * Gives display tests their common setup and their access to pixels. The fixture opens the display
 * for a suite, then resets colour, font and screen before each test. A test draws, then constructs
 * a BackBuffer to copy the result before it is flipped. near_colour needs that display's OpenGL
 * context to be current, since it asks it for the colour depth.
 */
#include "display_test_support.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstdlib>

#include "runtime/unit.h"

bool near_colour(const Rgb& actual, const Rgb& expected) {
    // One step of the component's depth, and one for rounding in between.
    auto tolerance = [](GLenum which) {
        // Stays 8 if the query writes nothing. A 5-bit component allows (256 >> 5) + 1 = 9, a
        // 6-bit one 5.
        GLint bits = 8;
        glGetIntegerv(which, &bits);
        return (256 >> std::clamp(bits, 1, 8)) + 1;
    };
    return std::abs(actual.red - expected.red) <= tolerance(GL_RED_BITS) &&
           std::abs(actual.green - expected.green) <= tolerance(GL_GREEN_BITS) &&
           std::abs(actual.blue - expected.blue) <= tolerance(GL_BLUE_BITS);
}

Image* make_image(Int width, Int height, Int flags, const std::function<Rgba(Int x, Int y)>& paint) {
    Pixmap pixmap;
    pixmap.width = width;
    pixmap.height = height;
    pixmap.has_alpha = true;
    for (Int y = 0; y < height; ++y) {
        for (Int x = 0; x < width; ++x) {
            const Rgba c = paint(x, y);
            for (int v : {c.red, c.green, c.blue, c.alpha}) pixmap.rgba.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return new Image(std::move(pixmap), flags);
}

BackBuffer::BackBuffer() {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    width_ = viewport[2];
    height_ = viewport[3];
    rgba_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    // Rows then follow each other without gaps, as at() expects when it steps by width_ * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
}

Rgb BackBuffer::at(Int x, Int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
    // The first row read is the bottom one: at height 600, y = 0 takes row 599.
    const std::size_t i = (static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    return {rgba_[i], rgba_[i + 1], rgba_[i + 2]};
}

void DisplayTest::SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    runtime_unit_init();
    unit_init_gl_2d();
    open_display(800, 600, 16, 0);
}

void DisplayTest::SetUp() {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    ASSERT_TRUE(draw_driver()->display_open());
    set_draw_colour(255, 255, 255);
    set_image_font(NullObject);
    clear_screen();
}
