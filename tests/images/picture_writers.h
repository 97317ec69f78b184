// Writers for the test pictures: PNG through libpng's write API, JPEG through
// libjpeg's compressor, and little byte builders for BMP and TGA.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct PngSpec {
    int width = 0;
    int height = 0;
    int colour_type = 0;   // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    bool interlaced = false;
    Bytes samples;         // packed rows as they go into the file (big-endian 16-bit)
    Bytes palette;         // RGB triples for palette pictures
    Bytes transparency;    // tRNS: alpha per palette entry, or 16-bit grey/RGB key
};

// A PNG file of the spec; empty when libpng refuses it.
Bytes write_png(const PngSpec& spec);
// An 8-bit RGBA PNG of the given pixels.
Bytes write_rgba_png(int width, int height, const Bytes& rgba, bool interlaced);

// A JPEG file from 8-bit samples (1 component grey or 3 RGB).
Bytes write_jpeg(int width, int height, int components, const Bytes& samples, int quality, bool progressive);

// Appends little-endian values.
void put_u8(Bytes& out, unsigned value);
void put_u16(Bytes& out, unsigned value);
void put_u32(Bytes& out, std::uint32_t value);
void put_bytes(Bytes& out, std::initializer_list<unsigned> bytes);

// A deterministic test pattern: every pixel differs from its neighbours.
Bytes pattern_rgba(int width, int height, bool varying_alpha);
