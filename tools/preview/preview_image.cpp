/*
 * Creates, paints, loads and saves 8-bit RGBA images held as one array, row by row with four bytes
 * a pixel. Painting over an image goes through preview_image_blend(), which clips, so callers may
 * pass coordinates outside it. The PNG functions return false and put libpng's message in error on
 * failure.
 */
#include "preview_image.h"

#include <png.h>

#include <algorithm>

PreviewImage preview_image_make(int width, int height, PreviewColor fill) {
    PreviewImage image;
    image.width = width;
    image.height = height;
    // Widening first keeps the product out of int arithmetic.
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i + 0] = fill.r;
        image.rgba[i + 1] = fill.g;
        image.rgba[i + 2] = fill.b;
        image.rgba[i + 3] = fill.a;
    }
    return image;
}

void preview_image_blend(PreviewImage& image, int x, int y, PreviewColor color, int coverage) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    // Coverage scales the colour's own alpha: 255 with coverage 128 gives 128, and white over
    // black then gives 128 per channel.
    const int alpha = color.a * std::clamp(coverage, 0, 255) / 255;
    std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    const std::uint8_t src[3] = {color.r, color.g, color.b};
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((src[c] * alpha + p[c] * (255 - alpha)) / 255);
    p[3] = static_cast<std::uint8_t>(alpha + p[3] * (255 - alpha) / 255);
}

void preview_image_fill_rect(PreviewImage& image, int x0, int y0, int x1, int y1, PreviewColor color) {
    // The far edges are exclusive, so y1 = y0 + 1 paints one row. A rectangle wholly outside the
    // image leaves the loops empty.
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) preview_image_blend(image, x, y, color);
}

bool preview_image_load_png(const std::string& path, PreviewImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // PNG_IMAGE_SIZE depends on the format, so RGBA must be chosen first.
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool preview_image_save_png(const std::string& path, const PreviewImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means rows are packed without gaps, as rgba stores them.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        error = png.message;
        return false;
    }
    return true;
}
