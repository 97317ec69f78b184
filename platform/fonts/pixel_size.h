// The size fallback of the font loaders (internal to the fonts library).
#pragma once

#include "runtime/types.h"

// Glyph pictures are rendered for every code at load time, so a font larger
// than this would take gigabytes; such sizes count as sizes that cannot be set.
inline constexpr Int max_font_pixel_size = 1024;

// The first of size, size - 1, ... 1 that `try_size` accepts, or 0 when none.
template <class TrySize>
Int choose_pixel_size(Int size, TrySize&& try_size) {
    for (Int s = size < max_font_pixel_size ? size : max_font_pixel_size; s >= 1; --s) {
        if (try_size(s)) return s;
    }
    return 0;
}
