// Drawing on the real back buffer: pictures at fractional positions, the
// tint, the mask blend, text layout and textures.
#include "graphics/gl_draw_driver.h"

#include <cmath>
#include <string>
#include <vector>

#include "display_test_support.h"

using namespace std::string_literals;

namespace {

// Every texel different: red by column, green by row.
Rgba texel_colour(Int x, Int y) { return {40 + 50 * x, 30 + 60 * y, 200, 255}; }

Rgb tinted(Rgba texel, Colour tint) {
    return {texel.red * tint.red / 255, texel.green * tint.green / 255, texel.blue * tint.blue / 255};
}

struct PlacementCase {
    const char* name;
    Float x, y;
    Float handle_x, handle_y;
    Colour tint;
    Int first_column, first_row;  // the pixels whose centres the picture covers
    friend void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }
};

const PlacementCase placement_cases[] = {
    {"whole_pixels", 100, 50, 0, 0, {255, 255, 255}, 100, 50},
    {"fraction_below_half", 100.25f, 50.25f, 0, 0, {255, 255, 255}, 100, 50},
    {"fraction_above_half", 100.75f, 50.75f, 0, 0, {255, 255, 255}, 101, 51},
    {"mixed_fractions_tinted", 100.75f, 50.25f, 0, 0, {128, 255, 64}, 101, 50},
    {"handle_subtracted", 100, 50, 2, 1.25f, {255, 255, 255}, 98, 49},
    {"handle_and_fraction_tinted", 100.5f, 50.9f, 0.25f, 0.5f, {0, 160, 0}, 100, 50},
};

class PlacedPicture : public DisplayTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacedPicture, CoversThePixelsItsCornerSaysInTheTintedColours) {
    const PlacementCase& c = GetParam();
    constexpr Int width = 4, height = 3;
    Image* picture = make_image(width, height, 0, texel_colour);
    picture->handle_x = c.handle_x;
    picture->handle_y = c.handle_y;
    set_draw_colour(c.tint.red, c.tint.green, c.tint.blue);
    draw_image(picture, c.x, c.y, 0);

    const BackBuffer screen;
    for (Int y = -1; y <= height; ++y) {
        for (Int x = -1; x <= width; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < width && y < height;
            const Rgb expected = inside ? tinted(texel_colour(x, y), c.tint) : Rgb{0, 0, 0};
            const Rgb actual = screen.at(c.first_column + x, c.first_row + y);
            EXPECT_TRUE(near_colour(actual, expected)) << "texel (" << x << ", " << y << "): " << actual << " for " << expected;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacedPicture, testing::ValuesIn(placement_cases),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// A filtered picture drawn a quarter pixel to the right samples between its
// texels: the fraction reaches the pixels, it is not rounded away.
TEST_F(DisplayTest, FilteredPictureAtAFractionBlendsNeighbouringTexels) {
    const Int ramp[] = {0, 64, 128, 192};
    Image* picture = make_image(4, 1, filtered_image, [&](Int x, Int) { return Rgba{0, ramp[x], 0, 255}; });
    struct Case {
        Float x;
        std::vector<int> greens;  // pixels 199..204
    };
    const Case cases[] = {
        {200.0f, {0, 0, 64, 128, 192, 0}},
        {200.25f, {0, 0, 48, 112, 176, 0}},  // 0.75 of each texel and 0.25 of the one before
    };
    for (const Case& c : cases) {
        clear_screen();
        draw_image(picture, c.x, 80, 0);
        const BackBuffer screen;
        for (Int i = 0; i < 6; ++i) {
            EXPECT_NEAR(screen.at(199 + i, 80).green, c.greens[static_cast<std::size_t>(i)], 4) << "x " << c.x << ", pixel " << 199 + i;
        }
    }
}

// An alpha ramp 0..255 over an opaque red strip: texels of alpha 128 and more
// replace the red with pure white, the others leave it, nothing is mixed.
TEST_F(DisplayTest, MaskBlendCutsAtHalfAlphaAndWritesOpaque) {
    Image* red = make_image(256, 2, filtered_image, [](Int, Int) { return Rgba{255, 0, 0, 255}; });
    Image* edge = make_image(256, 2, masked_image | filtered_image, [](Int x, Int) { return Rgba{255, 255, 255, x}; });
    draw_image(red, 10, 300, 0);
    draw_image(edge, 10, 300, 0);
    const BackBuffer screen;
    for (Int alpha = 0; alpha < 256; ++alpha) {
        const Rgb expected = alpha >= 128 ? Rgb{255, 255, 255} : Rgb{255, 0, 0};
        EXPECT_EQ(screen.at(10 + alpha, 300), expected) << "alpha " << alpha;
        EXPECT_EQ(screen.at(10 + alpha, 301), expected) << "alpha " << alpha;
    }
}

// A font made by hand: 'A' 3x5 at offset (1, 2), 'B' 2x4 at offset (-1, 4),
// the blank without a picture.
ImageFont* hand_made_font() {
    auto* font = new ImageFont();
    font->first_code = 32;
    font->last_code = 127;
    font->size = 8;
    font->ascender = 6;
    font->height = 8;
    font->glyphs.resize(96);
    auto white = [](Int, Int) { return Rgba{255, 255, 255, 255}; };
    Glyph& a = font->glyphs['A' - 32];
    a.image = make_image(3, 5, 0, white);
    a.offset_x = 1;
    a.offset_y = 2;
    a.advance = 6.25f;
    Glyph& b = font->glyphs['B' - 32];
    b.image = make_image(2, 4, 0, white);
    b.offset_x = -1;
    b.offset_y = 4;
    b.advance = 4.0f;
    font->glyphs[0].advance = 3.0f;  // the blank
    return font;
}

struct Box {
    Int left, top, width, height;
    bool holds(Int x, Int y) const { return x >= left && y >= top && x < left + width && y < top + height; }
};

struct TextCase {
    const char* name;
    std::u16string text;
    Float x, y;
    std::vector<Box> lit;  // the glyph pictures' pixels
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

// "AB A" from (100, 50): A's corner at pen + (1, 2) = (101, 52), pen 106.25;
// B at (105.25, 54), so from column 105; pen 110.25, the blank 113.25; A at
// (114.25, 52), from column 114.
const std::vector<Box> ab_a_at_100_50 = {{101, 52, 3, 5}, {105, 54, 2, 4}, {114, 52, 3, 5}};

const TextCase text_cases[] = {
    {"pen_and_offsets", u"AB A", 100, 50, ab_a_at_100_50},
    {"out_of_range_units_are_skipped_without_moving_the_pen", u"\u001FA\u0000B\u0080 \u263A\uFFFFA\u0100"s, 100, 50, ab_a_at_100_50},
    {"fractional_start", u"A", 100.75f, 49.75f, {{102, 52, 3, 5}}},
    {"glyphs_left_of_the_screen_still_move_the_pen", u"AAAAAA", -33.0f, 10, {{-1, 12, 3, 5}}},
};

class TextLayout : public DisplayTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TextLayout, LightsExactlyTheGlyphPicturesByTheAscenderRule) {
    const TextCase& c = GetParam();
    set_image_font(hand_made_font());
    set_draw_colour(0, 160, 0);
    draw_text(String::make(c.text), c.x, c.y);

    const BackBuffer screen;
    for (Int y = 0; y < 80; ++y) {
        for (Int x = 0; x < 140; ++x) {
            bool lit = false;
            for (const Box& box : c.lit) lit = lit || box.holds(x, y);
            const Rgb actual = screen.at(x, y);
            EXPECT_TRUE(near_colour(actual, lit ? Rgb{0, 160, 0} : Rgb{0, 0, 0})) << "(" << x << ", " << y << "): " << actual;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextLayout, testing::ValuesIn(text_cases),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Lit pixels of the box, as offsets from its corner.
std::vector<std::pair<Int, Int>> lit_in(const BackBuffer& screen, Box box) {
    std::vector<std::pair<Int, Int>> lit;
    for (Int y = 0; y < box.height; ++y) {
        for (Int x = 0; x < box.width; ++x) {
            if (screen.at(box.left + x, box.top + y) != Rgb{0, 0, 0}) lit.emplace_back(x, y);
        }
    }
    return lit;
}

TEST_F(DisplayTest, NullObjectFontDrawsInTheDefaultEightBySixteenFont) {
    set_image_font(hand_made_font());
    set_image_font(NullObject);
    EXPECT_EQ(draw_state().font.get(), default_image_font());
    draw_text(String::make(u"HH\u0080H"), 300, 200);  // 128 lies past its last code

    const BackBuffer screen;
    const auto first = lit_in(screen, {300, 200, 8, 16});
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(lit_in(screen, {308, 200, 8, 16}), first);
    EXPECT_EQ(lit_in(screen, {316, 200, 8, 16}), first);
    // Nothing outside the three cells.
    EXPECT_TRUE(lit_in(screen, {290, 190, 10, 36}).empty());
    EXPECT_TRUE(lit_in(screen, {324, 190, 10, 36}).empty());
    EXPECT_TRUE(lit_in(screen, {300, 190, 24, 10}).empty());
    EXPECT_TRUE(lit_in(screen, {300, 216, 24, 10}).empty());
}

TEST_F(DisplayTest, TextureIsMadeOnFirstDrawAndOutlivesTheDisplay) {
    Image* picture = make_image(4, 3, 0, texel_colour);
    EXPECT_EQ(picture->texture.get(), NullObject);
    draw_image(picture, 20, 20, 0);
    EXPECT_NE(picture->texture.get(), NullObject);
    EXPECT_TRUE(picture->pixels.empty());

    // Closed, drawing does nothing; opened again, the same picture comes back.
    draw_driver()->close_display();
    clear_screen();
    draw_image(picture, 20, 20, 0);
    draw_text("AB"_s, 20, 20);
    flip_display();
    open_display(800, 600, 16, 0);
    draw_image(picture, 30, 40, 0);
    const BackBuffer screen;
    for (Int y = 0; y < 3; ++y) {
        for (Int x = 0; x < 4; ++x) {
            const Rgba t = texel_colour(x, y);
            const Rgb expected{t.red, t.green, t.blue};
            EXPECT_TRUE(near_colour(screen.at(30 + x, 40 + y), expected)) << screen.at(30 + x, 40 + y) << " for " << expected;
        }
    }
}

}  // namespace
