// preview_image: an RGBA canvas that the preview tools draw into and save as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PreviewColor {
    std::uint8_t r, g, b, a;
};

struct PreviewImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4, rows top to bottom
};

// A canvas filled with one colour.
PreviewImage preview_image_make(int width, int height, PreviewColor fill);

// Blends colour over pixel (x, y) with the given coverage (0..255); ignores pixels outside.
void preview_image_blend(PreviewImage& image, int x, int y, PreviewColor color, int coverage = 255);

// Fills the rectangle [x0, x1) x [y0, y1), clipped to the canvas.
void preview_image_fill_rect(PreviewImage& image, int x0, int y0, int x1, int y1, PreviewColor color);

// Reads any PNG as 8-bit RGBA (libpng converts palettes, grey and interlacing). False on error.
bool preview_image_load_png(const std::string& path, PreviewImage& image, std::string& error);

// Writes the canvas as an 8-bit RGBA PNG. False on error.
bool preview_image_save_png(const std::string& path, const PreviewImage& image, std::string& error);
