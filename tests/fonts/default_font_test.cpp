/*
 * Checks the built-in font that default_image_font() returns. Codes 32 to 127 are fetched through
 * glyph(), first for size, offset and advance, then for what their pixels show. The last test
 * flushes pending objects and expects the same font pointer afterwards, still usable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "fonts/image_font.h"

namespace {

TEST(DefaultFont, HoldsEightBySixteenGlyphsForCodes32To127) {
    ImageFont* font = default_image_font();
    ASSERT_NE(font, NullObject);
    EXPECT_EQ(font->first_code, 32);
    EXPECT_EQ(font->last_code, 127);
    for (Int code : {-1, 0, 31, 128, 255, 0x20AC}) EXPECT_EQ(font->glyph(code), nullptr) << code;
    for (Int code = 32; code <= 127; ++code) {
        const Glyph* g = font->glyph(code);
        ASSERT_NE(g, nullptr) << code;
        ASSERT_NE(g->image.get(), NullObject) << code;
        EXPECT_EQ(g->advance, 8.0f) << code;
        EXPECT_EQ(g->offset_x, 0) << code;
        EXPECT_EQ(g->offset_y, 0) << code;
        EXPECT_EQ(g->image->width, 8) << code;
        EXPECT_EQ(g->image->height, 16) << code;
        EXPECT_EQ(g->image->flags & filtered_image, 0) << code;  // nearest-pixel
    }
}

TEST(DefaultFont, GlyphsAreWhiteAndEachCodeIsDrawnDifferently) {
    ImageFont* font = default_image_font();
    // Holds the alpha channel of each glyph seen so far. Colour is white throughout, so alpha
    // alone carries the shape, and insert() reports false in second when two codes look alike.
    std::set<std::vector<std::uint8_t>> shapes;
    for (Int code = 32; code <= 127; ++code) {
        const std::vector<std::uint8_t>& px = font->glyph(code)->image->pixels;
        std::vector<std::uint8_t> alpha;
        for (std::size_t i = 0; i < px.size(); i += 4) {
            ASSERT_TRUE(px[i] == 255 && px[i + 1] == 255 && px[i + 2] == 255) << code;
            ASSERT_TRUE(px[i + 3] == 0 || px[i + 3] == 255) << code;
            alpha.push_back(px[i + 3]);
        }
        // Space is the one code that must be blank; 127 needs lit pixels like the rest.
        const bool lit = std::count(alpha.begin(), alpha.end(), 255) > 0;
        EXPECT_EQ(lit, code != ' ') << code;
        EXPECT_TRUE(shapes.insert(alpha).second) << "code " << code << " looks like an earlier one";
    }
}

TEST(DefaultFont, IsOneFontThatNoFlushDestroys) {
    ImageFont* font = default_image_font();
    flush_pending(0);
    EXPECT_EQ(default_image_font(), font);
    EXPECT_GE(font->reference_count(), 1);
    EXPECT_EQ(font->glyph('A')->image->width, 8);
}

}  // namespace
