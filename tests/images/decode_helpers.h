// Decoding helpers shared by the loader tests.
#pragma once

#include <gtest/gtest.h>

#include "images/image.h"
#include "picture_writers.h"
#include "streams/stream.h"

// Every loader is registered once for the whole test program.
inline void init_picture_loaders() {
    unit_init_png_loader();
    unit_init_bmp_loader();
    unit_init_tga_loader();
    unit_init_jpeg_loader();
}

inline Image* decode(const Bytes& bytes, Int flags = 0) {
    init_picture_loaders();
    return load_image_from_stream(new MemoryStream(bytes.data(), static_cast<Int>(bytes.size())), flags);
}

// The file decodes to exactly `expected`; and with the mask on (keyed to the
// first pixel's colour) only a picture without alpha of its own loses pixels.
inline ::testing::AssertionResult decodes_to(const Bytes& file, int width, int height, const Bytes& expected,
                                             bool has_alpha) {
    Image* image = decode(file, 0);
    if (!image) return ::testing::AssertionFailure() << "no image";
    if (image->width != width || image->height != height)
        return ::testing::AssertionFailure() << "size " << image->width << "x" << image->height;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (image->pixels.at(i) != expected[i]) {
            const std::size_t pixel = i / 4;
            return ::testing::AssertionFailure()
                   << "pixel (" << pixel % width << "," << pixel / width << ") channel " << i % 4 << ": "
                   << int(image->pixels[i]) << " != " << int(expected[i]);
        }
    }
    if (image->pixels.size() != expected.size()) return ::testing::AssertionFailure() << "pixel bytes";

    set_mask_colour(expected[0], expected[1], expected[2]);
    Image* masked = decode(file, masked_image);
    set_mask_colour(0, 0, 0);
    const std::uint8_t first_alpha = masked->pixels[3];
    const std::uint8_t want = has_alpha ? expected[3] : 0;
    if (first_alpha != want)
        return ::testing::AssertionFailure() << "masked alpha " << int(first_alpha) << ", expected " << int(want);
    return ::testing::AssertionSuccess();
}
