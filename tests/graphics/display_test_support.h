// Helpers for the tests that draw on a real display: the X server named by
// DISPLAY (Xvfb with Mesa's software OpenGL in the test script), pictures made
// in code, and the back buffer read back before it is presented.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

#include "graphics/graphics.h"

struct Rgba {
    int red = 0, green = 0, blue = 0, alpha = 255;
};

struct Rgb {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgb& c) {
        return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
    }
};

// Equal but for the rounding of the current display's colour depth (a 16-bit
// display keeps 5 or 6 bits of each component).
bool near_colour(const Rgb& actual, const Rgb& expected);

// An image of width x height whose pixel (x, y) is `paint(x, y)`.
Image* make_image(Int width, Int height, Int flags, const std::function<Rgba(Int x, Int y)>& paint);

// The back buffer's pixels, origin at the top left.
class BackBuffer {
public:
    BackBuffer();  // reads the whole back buffer of the current display
    Rgb at(Int x, Int y) const;
    Int width() const { return width_; }
    Int height() const { return height_; }

private:
    Int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> rgba_;  // rows bottom to top, as OpenGL reads them
};

// Opens the 800x600x16 full-screen display once per test program, with the
// OpenGL driver, unpaced; every test starts on a black back buffer in white
// with the default font. Skips when there is no X server.
class DisplayTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
};
