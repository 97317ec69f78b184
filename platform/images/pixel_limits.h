// Size checks shared by the picture loaders (internal to the images library).
//
// A loader checks the dimensions of a header against the image limits, and
// the number of pixels against what the bytes left in the stream can hold, so
// that a damaged header never leads to a large allocation.
#pragma once

#include <cstdint>

#include "images/image.h"

inline bool fits_image_limits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= max_image_dimension && height <= max_image_dimension &&
           width * height <= max_image_pixels;
}

// True when `available` bytes can hold at least `needed` bytes of data
// expanded by at most `ratio` (1 for raw data).
inline bool bytes_can_hold(std::int64_t needed, std::int64_t available, std::int64_t ratio) {
    return available >= 0 && needed <= available * ratio;
}

inline std::int64_t bytes_left(Stream* stream) { return stream->size() - stream->position(); }
