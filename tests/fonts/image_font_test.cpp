/*
 * Compares fonts loaded by load_image_font() with what FreeType renders from the same bytes. The
 * LoadedFont tests run once per FontSource: load() goes through the loader, bytes() feeds a
 * separate FreeTypeReference, and matches() compares the two glyph by glyph. The FreeTypeFont
 * tests after them use fixed tables for metrics, size fallback and input that cannot be loaded.
 * The tiny font is an embedded file, so init_fonts() has to run before it is requested.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/image_font.h"
#include "fonts/pixel_size.h"
#include "streams/embedded.h"
#include "tiny_bdf.h"

namespace {

const std::string alex_path = std::string(MEDIA_DIR) + "/alex.ttf";

void init_fonts() {
    unit_init_freetype_font();
    // A function-local static, so the file is registered once however many tests call this. The
    // length leaves out the array's last byte, just as LoadedFont::bytes() does, so loader and
    // reference read the same data.
    static const Int registered =
        register_embedded_file("fonts-test-tiny.bdf"_s, reinterpret_cast<const unsigned char*>(tiny_bdf),
                               static_cast<Int>(sizeof tiny_bdf - 1));
    (void)registered;
}

ImageFont* load_tiny(Int size, Int style = 0) {
    init_fonts();
    // The "incbin::" prefix selects an embedded file; the name after it is the one registered
    // above, without the prefix.
    return load_image_font("incbin::fonts-test-tiny.bdf"_s, size, style);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What FreeType itself gives for one code, read without the loader.
struct ReferenceGlyph {
    // These defaults also stand for a code FreeType fails to load: no picture and an advance of 0.
    bool has_image = false;
    unsigned width = 0, rows = 0;
    float advance = 0;
    int offset_x = 0, offset_y = 0;
    // One byte per pixel, row after row with no padding, so pixel (x, y) is at y * width + x.
    std::vector<std::uint8_t> alpha;
};

class FreeTypeReference {
public:
    // FreeType reads a memory face straight from the caller's buffer without copying it, so bytes_
    // has to live as long as face_. The && chain stops at the first failure and leaves ok_ false;
    // check ok() before calling ascender() or glyph(), which dereference face_.
    FreeTypeReference(std::vector<unsigned char> bytes, int size) : bytes_(std::move(bytes)) {
        FT_Init_FreeType(&library_);
        ok_ = FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_) == 0 &&
              FT_Select_Charmap(face_, FT_ENCODING_UNICODE) == 0 && FT_Set_Pixel_Sizes(face_, 0, size) == 0;
    }
    ~FreeTypeReference() {
        // The face belongs to the library and goes first. It is still null if the font could not
        // be opened.
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    bool ok() const { return ok_; }
    // FreeType's size metrics are in 1/64 pixel, so the shift gives whole pixels: 512 >> 6 is 8.
    int ascender() const { return static_cast<int>(face_->size->metrics.ascender >> 6); }

    ReferenceGlyph glyph(int code) const {
        ReferenceGlyph g;
        if (FT_Load_Char(face_, code, FT_LOAD_RENDER) != 0) return g;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& b = slot->bitmap;
        // Also in 1/64 pixel, but the fraction is kept: 384 gives 6.0 and 400 gives 6.25.
        g.advance = slot->advance.x / 64.0f;
        g.has_image = b.width > 0 && b.rows > 0;
        g.width = b.width;
        g.rows = b.rows;
        g.offset_x = slot->bitmap_left;
        // bitmap_top counts upwards from the baseline, while offset_y counts downwards from the
        // top of the line. It turns negative when a glyph rises above the ascender.
        g.offset_y = ascender() - slot->bitmap_top;
        for (unsigned y = 0; y < b.rows; ++y) {
            // Rows are pitch bytes apart, which can be more than the width needs. The cast keeps
            // the product signed; unsigned y times an int pitch would be computed as unsigned.
            const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
            for (unsigned x = 0; x < b.width; ++x) {
                // Mono bitmaps pack eight pixels to a byte, leftmost in the highest bit: x = 10 is
                // bit 5 of byte 1. Bits are widened to 0 or 255 to compare with the loader's
                // alpha.
                if (b.pixel_mode == FT_PIXEL_MODE_MONO) g.alpha.push_back((row[x / 8] >> (7 - x % 8) & 1) ? 255 : 0);
                else g.alpha.push_back(row[x]);
            }
        }
        return g;
    }

private:
    std::vector<unsigned char> bytes_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

::testing::AssertionResult matches(const Glyph& glyph, const ReferenceGlyph& want) {
    // Compared before the blank case returns, so glyphs without a picture still have their advance
    // checked.
    if (glyph.advance != want.advance) return ::testing::AssertionFailure() << "advance " << glyph.advance << " != " << want.advance;
    if (!want.has_image) {
        if (glyph.image) return ::testing::AssertionFailure() << "a blank glyph has a picture";
        return ::testing::AssertionSuccess();
    }
    if (!glyph.image) return ::testing::AssertionFailure() << "no picture";
    if (glyph.offset_x != want.offset_x || glyph.offset_y != want.offset_y)
        return ::testing::AssertionFailure() << "offset (" << glyph.offset_x << "," << glyph.offset_y << ") != ("
                                             << want.offset_x << "," << want.offset_y << ")";
    const Image& image = *glyph.image;
    // Sizes must agree before the pixel loop, or index i would mean different positions in the two
    // pictures.
    if (unsigned(image.width) != want.width || unsigned(image.height) != want.rows)
        return ::testing::AssertionFailure() << "picture " << image.width << "x" << image.height;
    for (std::size_t i = 0; i < want.alpha.size(); ++i) {
        // The loader stores four bytes per pixel, white with the coverage in the fourth: alpha[7]
        // is compared with pixels[31].
        const std::uint8_t* px = &image.pixels[i * 4];
        if (px[0] != 255 || px[1] != 255 || px[2] != 255 || px[3] != want.alpha[i])
            return ::testing::AssertionFailure() << "pixel " << i << " alpha " << int(px[3]) << " != " << int(want.alpha[i]);
    }
    return ::testing::AssertionSuccess();
}

struct FontSource {
    const char* name;
    bool bitmap_font;  // the tiny BDF font, else alex.ttf
    Int size;
};

class LoadedFont : public ::testing::TestWithParam<FontSource> {
protected:
    std::vector<unsigned char> bytes() const {
        const FontSource& s = GetParam();
        if (s.bitmap_font) return {tiny_bdf, tiny_bdf + sizeof tiny_bdf - 1};
        return file_bytes(alex_path);
    }
    ImageFont* load(Int style) const {
        const FontSource& s = GetParam();
        if (s.bitmap_font) return load_tiny(s.size, style);
        init_fonts();
        return load_image_font(string_from_cstring(alex_path.c_str()), s.size, style);
    }
    void SetUp() override {
        // Skipping in SetUp() keeps the test body from running. The tiny font needs no file on
        // disk, so its cases run regardless.
        if (!GetParam().bitmap_font && !std::filesystem::exists(alex_path))
            GTEST_SKIP() << "the show's font " << alex_path << " is not there yet";
    }
};

TEST_P(LoadedFont, EveryGlyphMatchesFreeTypesOwnRendering) {
    ImageFont* font = load(0);
    ASSERT_NE(font, NullObject);
    const FreeTypeReference reference(bytes(), GetParam().size);
    ASSERT_TRUE(reference.ok());
    EXPECT_EQ(font->first_code, 32);
    EXPECT_EQ(font->last_code, 255);
    EXPECT_EQ(font->glyphs.size(), 224u);
    // The size must be the one requested. After a fallback to a smaller size the reference, set to
    // the requested size, would no longer be comparable.
    EXPECT_EQ(font->size, GetParam().size);
    EXPECT_EQ(font->ascender, reference.ascender());
    for (Int code = 32; code <= 255; ++code) {
        EXPECT_TRUE(matches(*font->glyph(code), reference.glyph(code))) << "code " << code;
    }
    EXPECT_EQ(font->glyph(31), nullptr);
    EXPECT_EQ(font->glyph(256), nullptr);
}

TEST_P(LoadedFont, StyleFourFiltersTheGlyphPictures) {
    const struct {
        Int style;
        Int flags;
    } cases[] = {{smooth_font, filtered_image}, {0, 0}, {3, 0}, {smooth_font | 1, filtered_image}};
    for (const auto& c : cases) {
        ImageFont* font = load(c.style);
        ASSERT_NE(font, NullObject);
        for (const Glyph& glyph : font->glyphs) {
            if (glyph.image) {
                ASSERT_EQ(glyph.image->flags, c.flags) << "style " << c.style;
            }
        }
    }
}

// The font's glyph pictures live as long as the font, through any flush.
TEST_P(LoadedFont, GlyphPicturesLiveAsLongAsTheFont) {
    // Taken before the load, so that the flush reaches what the load itself left pending. The Ref
    // holds the font across it.
    const Int mark = pending_mark();
    Ref<ImageFont> font = load(0);
    ASSERT_NE(font.get(), NullObject);
    flush_pending(mark);
    const Glyph* a = font->glyph('A');
    ASSERT_NE(a->image.get(), NullObject);
    EXPECT_EQ(a->image->pixels.size(), std::size_t(a->image->width) * a->image->height * 4);
}

INSTANTIATE_TEST_SUITE_P(Sources, LoadedFont,
                         ::testing::Values(FontSource{"tiny_bitmap_font", true, 10}, FontSource{"alex_40", false, 40},
                                           FontSource{"alex_200", false, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tiny font's numbers, worked out from its source above: ascent 8.
TEST(FreeTypeFont, BitmapFontGlyphsHaveTheirDrawnMetrics) {
    ImageFont* font = load_tiny(10);
    ASSERT_NE(font, NullObject);
    EXPECT_EQ(font->ascender, 8);
    // offset_y is the ascent of 8 minus the glyph's top: 8 - 7 = 1 for 'A', 8 - 4 = 4 for 'g', and
    // 8 - 9 = -1 for code 233, which starts one pixel above the line. The height of 'g' is 4 rows
    // above the baseline plus 2 below.
    const struct {
        Int code;
        Float advance;
        Int offset_x, offset_y, width, height;
    } cases[] = {
        {'A', 6, 0, 1, 5, 7},   // top 7 above the baseline
        {'g', 6, 0, 4, 5, 6},   // top 4, descends 2
        {233, 7, 1, -1, 5, 9},  // Latin-1 e acute; top 9
    };
    for (const auto& c : cases) {
        const Glyph* g = font->glyph(c.code);
        ASSERT_NE(g->image.get(), NullObject) << c.code;
        EXPECT_EQ(g->advance, c.advance) << c.code;
        EXPECT_EQ(g->offset_x, c.offset_x) << c.code;
        EXPECT_EQ(g->offset_y, c.offset_y) << c.code;
        EXPECT_EQ(g->image->width, c.width) << c.code;
        EXPECT_EQ(g->image->height, c.height) << c.code;
    }
    const Glyph* blank = font->glyph(' ');
    EXPECT_EQ(blank->image.get(), NullObject);
    // A space has no picture but still moves the pen.
    EXPECT_EQ(blank->advance, 6);
}

// A bitmap font has one size: larger requests fall back to it, smaller ones
// find no size at all.
TEST(FreeTypeFont, SizeFallsBackToTheLargestThatCanBeSet) {
    const struct {
        Int requested;
        Int got;  // 0: the NullObject
    } cases[] = {{10, 10}, {11, 10}, {14, 10}, {9, 0}, {1, 0}, {0, 0}, {-4, 0}};
    for (const auto& c : cases) {
        ImageFont* font = load_tiny(c.requested);
        if (c.got == 0) {
            EXPECT_EQ(font, NullObject) << "size " << c.requested;
        } else {
            ASSERT_NE(font, NullObject) << "size " << c.requested;
            EXPECT_EQ(font->size, c.got) << "size " << c.requested;
        }
    }
}

// The fallback itself, with sizes a scalable font would never refuse.
TEST(FreeTypeFont, FallbackTriesEachSmallerSizeInTurn) {
    // With {200, 37} the sizes 200, 199 and so on are refused until 37 is accepted. {5, 0} runs
    // out of sizes and gives 0, meaning none. For -1 the callback would accept the request itself,
    // yet the answer must be 0. In the last row it accepts everything up to the request, so the
    // search has to start at the cap.
    const struct {
        Int requested;
        Int largest_accepted;
        Int chosen;
    } cases[] = {
        {200, 200, 200},
        {200, 37, 37},
        {5, 1, 1},
        {5, 0, 0},
        {0, 100, 0},
        {-1, 100, 0},
        {1 << 30, 1 << 30, max_font_pixel_size},  // beyond what can be rendered at load time
    };
    for (const auto& c : cases) {
        std::vector<Int> tried;
        const Int chosen = choose_pixel_size(c.requested, [&](Int s) {
            tried.push_back(s);
            return s <= c.largest_accepted;
        });
        EXPECT_EQ(chosen, c.chosen) << "requested " << c.requested;
        // Each try must be exactly one below the previous, so no size is skipped. Lists with fewer
        // than two tries pass.
        for (std::size_t i = 1; i < tried.size(); ++i) ASSERT_EQ(tried[i], tried[i - 1] - 1);
    }
}

TEST(FreeTypeFont, FontsThatCannotBeOpenedOrReadGiveTheNullObject) {
    init_fonts();
    static const unsigned char not_a_font[] = "this is plain text, not a font at all";
    static const unsigned char looks_like_truetype[] = {0, 1, 0, 0, 0, 9, 0, 0x80, 0, 3, 0, 0x10};
    register_embedded_file("fonts-test-text.ttf"_s, not_a_font, sizeof not_a_font);
    register_embedded_file("fonts-test-header-only.ttf"_s, looks_like_truetype, sizeof looks_like_truetype);
    register_embedded_file("fonts-test-empty.ttf"_s, not_a_font, 0);
    // A bitmap font whose glyph claims a size but carries no pixels (found by fuzzing).
    String* no_pixels = string_from_cstring(FONT_CORPUS_DIR "/regress-bdf-glyph-without-pixels.bdf");
    // The paths fail at different stages: the first two name nothing that exists, while the
    // embedded ones are found but hold text, a bare header or zero bytes.
    for (String* path : {"/no/such/font.ttf"_s, "incbin::never-registered.ttf"_s, "incbin::fonts-test-text.ttf"_s,
                         "incbin::fonts-test-header-only.ttf"_s, "incbin::fonts-test-empty.ttf"_s, no_pixels}) {
        EXPECT_EQ(load_image_font(path, 20, 0), NullObject) << string_to_cstring(path);
    }
}

}  // namespace
