// font_preview FONT PIXELS OUT.png LINE...
// Renders each UTF-8 line with FreeType at PIXELS per em, white on dark blue, with
// the baseline and cap-height marked, so a person can judge the face at show size.
#include "preview_image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Takes the text to be well-formed UTF-8; a sequence cut off at the end yields a code point from
// the bytes that are there.
std::vector<char32_t> decode_utf8(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // Masks off the length bits of the lead byte. For the bytes C3 A9, extra is 1, C3 & 1F
        // gives 3, and the next byte makes (3 << 6) | 29, which is U+00E9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FONT PIXELS OUT.png LINE...\n", argv[0]);
        return 2;
    }
    const int pixels = std::atoi(argv[2]);
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
        std::fprintf(stderr, "cannot open font %s\n", argv[1]);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    // FreeType reports these metrics in 64ths of a pixel, so 1216 >> 6 is 19 pixels.
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    const int line_height = static_cast<int>(face->size->metrics.height >> 6);
    // At 40 pixels and 1000 units per em this gives 20 pixels.
    const int cap_height = pixels * 500 / face->units_per_EM;

    std::vector<std::vector<char32_t>> lines;
    int width = 16;
    for (int i = 4; i < argc; ++i) {
        lines.push_back(decode_utf8(argv[i]));
        long pen = 0;
        for (char32_t cp : lines.back()) {
            if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) pen += face->glyph->advance.x >> 6;
        }
        // Leaves a 16-pixel margin on both sides of the widest line. This pass drops the fraction
        // of each advance just as drawing does, which keeps the two in step.
        width = std::max<int>(width, static_cast<int>(pen) + 32);
    }
    PreviewImage image = preview_image_make(width, line_height * static_cast<int>(lines.size()) + 32, {16, 20, 60, 255});
    int missing = 0;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const int baseline = 16 + static_cast<int>(row) * line_height + ascent;
        preview_image_fill_rect(image, 0, baseline, width, baseline + 1, {255, 80, 80, 255});
        preview_image_fill_rect(image, 0, baseline - cap_height, width, baseline - cap_height + 1, {80, 200, 80, 255});
        int pen = 16;
        for (char32_t cp : lines[row]) {
            // Index 0 means the face has no glyph for the character; it is counted and still goes
            // on to be drawn with the face's substitute glyph.
            if (FT_Get_Char_Index(face, cp) == 0) ++missing;
            // A character that cannot be rendered is skipped and does not move the pen.
            if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot slot = face->glyph;
            // bitmap_top is measured upwards from the baseline, hence the subtraction below. Each
            // buffer byte is the coverage of one pixel, and rows lie pitch bytes apart, which can
            // exceed the width.
            for (unsigned y = 0; y < slot->bitmap.rows; ++y)
                for (unsigned x = 0; x < slot->bitmap.width; ++x)
                    preview_image_blend(image, pen + slot->bitmap_left + static_cast<int>(x),
                                        baseline - slot->bitmap_top + static_cast<int>(y), {255, 255, 255, 255},
                                        slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
            pen += static_cast<int>(slot->advance.x >> 6);
        }
    }
    std::string error;
    if (!preview_image_save_png(argv[3], image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %ld glyphs, %d units/em, %d characters without a glyph\n", argv[1], face->num_glyphs,
                face->units_per_EM, missing);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // Missing characters also give status 1, though the image has been saved.
    return missing == 0 ? 0 : 1;
}
