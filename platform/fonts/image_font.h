// Image fonts: a font turned into one picture per character code.
//
//     ImageFont* font = load_image_font("incbin::alex.ttf"_s, 200, smooth_font);
//
// `load_image_font` opens a TrueType font (through the registered font loaders;
// FreeType is the only one) at `size` pixels per em, or the largest size below
// that can be set, and renders the glyphs of codes 32..255 at load time: white
// pictures with the coverage as alpha. It yields the NullObject when the font
// cannot be opened or read or no size can be set.
//
// Layout of a line: the pen starts at (x, y), the top left of the line. Each
// glyph's picture goes to the pen plus the glyph's offset; then the pen moves
// right by the glyph's advance. A glyph without a picture (the blank) only moves
// the pen; a code outside first_code..last_code is skipped without moving it.
#pragma once

#include <vector>

#include "images/image.h"
#include "runtime/object.h"
#include "runtime/string.h"

inline constexpr Int smooth_font = 4;  // style: glyph pictures drawn with linear filtering

struct Glyph {
    Ref<Image> image;    // NullObject for a glyph with nothing to draw
    Float advance = 0;   // pen movement after the glyph
    Int offset_x = 0;    // bitmap left
    Int offset_y = 0;    // font ascender (whole pixels) minus bitmap top
};

class ImageFont : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    Int first_code = 32;
    Int last_code = 255;
    Int size = 0;       // the pixel size that was set
    Int ascender = 0;   // whole pixels
    Int height = 0;     // line height in whole pixels
    std::vector<Glyph> glyphs;  // glyphs[code - first_code]

    // The glyph of a code unit, or null when it lies outside the font's codes.
    const Glyph* glyph(Int code) const {
        if (code < first_code || code > last_code) return nullptr;
        return &glyphs[static_cast<std::size_t>(code - first_code)];
    }
};

ImageFont* load_image_font(String* path, Int size, Int style);
// The built-in 8x16 bitmap font for codes 32..127, advance 8. Never destroyed.
ImageFont* default_image_font();

// A loader opens the font at `path` and builds it, or returns the NullObject.
using FontLoader = ImageFont* (*)(String* path, Int size, Int style);
void register_font_loader(FontLoader loader);

// Units.
Int unit_init_font_base();       // the loader chain
Int unit_init_freetype_font();   // registers the FreeType loader
