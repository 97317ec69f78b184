// The FreeType font loader: every glyph of codes 32..255 rendered at load
// time into a white picture with the coverage as alpha.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "fonts/image_font.h"
#include "fonts/pixel_size.h"
#include "runtime/unit.h"

namespace {

constexpr Int max_font_bytes = 64 << 20;

// Coverage 0..255 of one pixel of a rendered or converted 8-bit bitmap.
std::uint8_t coverage(const FT_Bitmap& bitmap, unsigned x, unsigned y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) return row[x * 4 + 3];
    const unsigned top = bitmap.num_grays > 1 ? bitmap.num_grays - 1u : 255u;
    return static_cast<std::uint8_t>(row[x] * 255u / top);
}

// The glyph picture of the slot's bitmap; the NullObject for a blank glyph.
// Sets `ok` to false when the bitmap cannot be used.
Image* glyph_image(FT_Library library, const FT_Bitmap& rendered, Int flags, bool& ok) {
    if (rendered.width == 0 || rendered.rows == 0) return NullObject;
    // A damaged bitmap font can give a glyph its size but no pixels.
    if (!rendered.buffer) {
        ok = false;
        return NullObject;
    }
    if (rendered.width > unsigned(max_image_dimension) || rendered.rows > unsigned(max_image_dimension)) {
        ok = false;
        return NullObject;
    }
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* bitmap = &rendered;
    if (rendered.pixel_mode != FT_PIXEL_MODE_GRAY && rendered.pixel_mode != FT_PIXEL_MODE_BGRA) {
        // Embedded bitmaps of 1, 2 or 4 bits per pixel.
        if (FT_Bitmap_Convert(library, &rendered, &converted, 1) != 0) {
            FT_Bitmap_Done(library, &converted);
            ok = false;
            return NullObject;
        }
        bitmap = &converted;
    }
    Pixmap pixmap;
    pixmap.width = static_cast<Int>(bitmap->width);
    pixmap.height = static_cast<Int>(bitmap->rows);
    pixmap.has_alpha = true;
    pixmap.rgba.assign(std::size_t{bitmap->width} * bitmap->rows * 4, 0xFF);
    for (unsigned y = 0; y < bitmap->rows; ++y) {
        for (unsigned x = 0; x < bitmap->width; ++x) {
            pixmap.rgba[(std::size_t{y} * bitmap->width + x) * 4 + 3] = coverage(*bitmap, x, y);
        }
    }
    FT_Bitmap_Done(library, &converted);
    return new Image(std::move(pixmap), flags);
}

ImageFont* build_font(FT_Library library, FT_Face face, Int size, Int style) {
    // With a Unicode map codes 128..255 are Latin-1, which Unicode starts with;
    // a font with only a Mac Roman map gets them as Mac Roman codes.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) FT_Select_Charmap(face, FT_ENCODING_APPLE_ROMAN);
    const Int pixel_size = choose_pixel_size(size, [&](Int s) {
        return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s)) == 0;
    });
    if (pixel_size == 0) return NullObject;

    auto* font = new ImageFont();  // pending until someone holds it
    font->first_code = 32;
    font->last_code = 255;
    font->size = pixel_size;
    font->ascender = static_cast<Int>(face->size->metrics.ascender >> 6);
    font->height = static_cast<Int>(face->size->metrics.height >> 6);
    font->glyphs.resize(static_cast<std::size_t>(font->last_code - font->first_code + 1));
    const Int flags = (style & smooth_font) ? filtered_image : 0;
    bool ok = true;
    for (Int code = font->first_code; code <= font->last_code && ok; ++code) {
        Glyph& glyph = font->glyphs[static_cast<std::size_t>(code - font->first_code)];
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;  // nothing to draw, no advance
        const FT_GlyphSlot slot = face->glyph;
        glyph.image = glyph_image(library, slot->bitmap, flags, ok);
        glyph.advance = static_cast<Float>(slot->advance.x) / 64.0f;
        glyph.offset_x = slot->bitmap_left;
        glyph.offset_y = font->ascender - slot->bitmap_top;
    }
    return ok ? font : NullObject;
}

ImageFont* load_freetype_font(String* path, Int size, Int style) {
    Stream* stream = open_stream(path, true, false);
    if (stream == NullObject) return NullObject;
    // The face reads these bytes in place; they live until the face is done.
    std::vector<unsigned char> bytes;
    if (!read_all(stream, bytes, max_font_bytes) || bytes.empty()) return NullObject;

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return NullObject;
    FT_Face face = nullptr;
    ImageFont* font = NullObject;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
        font = build_font(library, face, size, style);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return font;
}

}  // namespace

Int unit_init_freetype_font() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_font_base();
    unit_init_stream_protocols();
    register_font_loader(load_freetype_font);
    return 0;
}
