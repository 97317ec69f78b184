// BMP pictures: uncompressed 1/4/8-bit palette, 24-bit and 32-bit (with or
// without bit fields) and RLE8; rows bottom-up or top-down.
#include <array>
#include <bit>

#include "images/byte_reader.h"
#include "images/image.h"
#include "images/pixel_limits.h"
#include "runtime/unit.h"

namespace {

constexpr std::uint32_t bi_rgb = 0, bi_rle8 = 1, bi_bitfields = 3;
// Room for the largest accepted picture at four bytes a pixel, plus 1 MiB for headers and palette:
// 268435456 + 1048576 = 269484032 bytes.
constexpr Int max_bmp_bytes = static_cast<Int>(max_image_pixels * 4 + (1 << 20));

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct BmpHeader {
    std::uint32_t data_offset = 0;
    std::uint32_t header_size = 0;
    // Wider than the 32-bit fields in the file, so that negating the lowest possible height cannot
    // overflow before the limits are checked.
    std::int64_t width = 0, height = 0;
    bool top_down = false;
    std::uint16_t bits = 0;
    std::uint32_t compression = bi_rgb;
    std::uint32_t colours_used = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
};

// One channel of a bit-field pixel, scaled to 0..255.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // An absent channel reads 0. Leaving here also avoids the shift below, which would be by 32
    // for a zero mask, and a division by zero.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    // The product needs 64 bits because a mask may be up to 32 bits wide. With mask 0x7C00 and
    // pixel 0x4000, shift is 10, max is 31 and the value is 16, so the result is 16 * 255 / 31 =
    // 131.
    return static_cast<std::uint8_t>(std::uint64_t{(pixel & mask) >> shift} * 255 / max);
}

bool read_header(ByteReader& in, BmpHeader& h) {
    if (in.u8() != 'B' || in.u8() != 'M') return false;
    in.skip(8);
    h.data_offset = in.u32();
    h.header_size = in.u32();
    // The sizes are unsigned 16-bit here, so such a picture is always bottom-up, and compression,
    // colours_used and masks keep their defaults.
    if (h.header_size == 12) {  // OS/2 core header
        h.width = in.u16();
        h.height = in.u16();
        in.skip(2);
        h.bits = in.u16();
    } else if (h.header_size >= 40) {
        h.width = in.i32();
        h.height = in.i32();
        in.skip(2);
        h.bits = in.u16();
        h.compression = in.u32();
        in.skip(12);
        h.colours_used = in.u32();
        in.skip(4);
        // The reader now stands at byte 54, just past the first 40 header bytes, which is where
        // the masks lie in both layouts. Without an alpha mask channel gives 0 for every pixel,
        // and load_bmp then makes the picture opaque.
        if (h.compression == bi_bitfields) {
            // The masks follow a 40-byte header; longer headers hold them.
            for (int i = 0; i < 3; ++i) h.masks[i] = in.u32();
            if (h.header_size >= 56) h.masks[3] = in.u32();
        }
    } else {
        return false;
    }
    if (h.height < 0) {
        h.top_down = true;
        h.height = -h.height;
    }
    return !in.failed();
}

bool supported(const BmpHeader& h) {
    switch (h.compression) {
    case bi_rgb: return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 24 || h.bits == 32;
    case bi_rle8: return h.bits == 8 && !h.top_down;
    case bi_bitfields: return h.bits == 32;
    default: return false;
    }
}

bool read_palette(ByteReader& in, const BmpHeader& h, std::vector<Colour>& palette) {
    const std::uint32_t most = 1u << h.bits;
    // Zero means a full palette, and a count too large for the depth is cut to it: at 4 bits both
    // 0 and 300 give 16.
    const std::uint32_t count = h.colours_used == 0 || h.colours_used > most ? most : h.colours_used;
    const std::size_t entry = h.header_size == 12 ? 3 : 4;
    // The palette starts after the 14-byte file header and the whole info header, whatever part of
    // it read_header consumed.
    in.seek(14 + h.header_size);
    if (in.failed() || in.left() < count * entry) return false;
    // The table has 256 entries at every depth, so no index from a byte can fall outside it.
    palette.assign(256, Colour{});  // indices past the palette read black
    for (std::uint32_t i = 0; i < count; ++i) {
        palette[i].b = in.u8();
        palette[i].g = in.u8();
        palette[i].r = in.u8();
        if (entry == 4) in.skip(1);
    }
    return true;
}

// Decodes RLE8 into palette indices, rows in file order (bottom-up).
bool decode_rle8(ByteReader& in, std::int64_t width, std::int64_t height, std::vector<std::uint8_t>& indices) {
    std::int64_t x = 0, y = 0;
    auto put = [&](std::uint8_t index) {
        // Pixels past the right edge are dropped but still move the pen, so a long run cannot
        // spill into the next row. In a row of 10, a run of 5 from x = 8 writes two pixels.
        if (x < width && y < height) indices[static_cast<std::size_t>(y * width + x)] = index;
        ++x;
    };
    // Ends at the end-of-picture code or when the pen passes the last row, so data without that
    // code is accepted once all rows are done. Pixels that no code reaches keep the index 0 the
    // caller filled in.
    while (y < height) {
        if (in.left() < 2) return false;  // cut off before the end of the picture
        const std::uint8_t count = in.u8();
        const std::uint8_t value = in.u8();
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(value);
        } else if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move the pen
            if (in.left() < 2) return false;
            // Moves go only right and up the picture. They may pass an edge; put and the loop
            // condition deal with that.
            x += in.u8();
            y += in.u8();
        } else {  // literal run, padded to an even length
            // The padding byte must be present too: a run of 5 needs 6 bytes.
            if (in.left() < value + (value & 1u)) return false;
            for (int i = 0; i < value; ++i) put(in.u8());
            if (value & 1) in.skip(1);
        }
    }
    return true;
}

bool load_bmp(Stream* stream, Pixmap& out) {
    char magic[2];
    const Int start = stream->position();
    // Checking two bytes first means a stream of another format is turned down without being read
    // whole.
    if (stream->read(magic, 2) != 2 || magic[0] != 'B' || magic[1] != 'M') return false;
    // The offsets in the header count from the first byte of the file, so the block must begin
    // there.
    stream->seek(start);
    std::vector<std::uint8_t> bytes;
    if (!read_all(stream, bytes, max_bmp_bytes)) return false;

    ByteReader in(bytes.data(), bytes.size());
    BmpHeader h;
    // The order matters: the size is checked before anything is allocated from it, and the depth
    // before it sizes the palette.
    if (!read_header(in, h) || !supported(h) || !fits_image_limits(h.width, h.height)) return false;

    std::vector<Colour> palette;
    if (h.bits <= 8 && !read_palette(in, h, palette)) return false;

    const std::size_t width = static_cast<std::size_t>(h.width);
    const std::size_t height = static_cast<std::size_t>(h.height);
    // An absolute jump, since there may be a gap between the palette and the pixels.
    in.seek(h.data_offset);
    if (in.failed()) return false;

    std::vector<std::uint8_t> indices;  // RLE8 only
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes.
    const std::size_t stride = (width * h.bits + 31) / 32 * 4;
    if (h.compression == bi_rle8) {
        indices.assign(width * height, 0);
        if (!decode_rle8(in, h.width, h.height, indices)) return false;
    } else if (!bytes_can_hold(std::int64_t(stride * height), std::int64_t(in.left()), 1)) {
        // The pixel loop reads through a plain pointer without ByteReader's checks, so every row
        // must be known to be there.
        return false;
    }

    // Gives plain 32-bit pixels the masks of blue, green, red, alpha byte order, so they share the
    // bit-field path.
    if (h.bits == 32 && h.compression == bi_rgb) h.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    out.width = static_cast<Int>(width);
    out.height = static_cast<Int>(height);
    out.rgba.resize(width * height * 4);
    const std::uint8_t* data = in.here();
    bool any_alpha = false;
    for (std::size_t row = 0; row < height; ++row) {
        // Rows are read in file order and placed by y: in a bottom-up picture of 3 rows, row 0
        // goes to y = 2.
        const std::size_t y = h.top_down ? row : height - 1 - row;
        std::uint8_t* px = &out.rgba[y * width * 4];
        const std::uint8_t* src = data + row * stride;
        for (std::size_t x = 0; x < width; ++x, px += 4) {
            if (h.compression == bi_rle8 || h.bits <= 8) {
                std::uint8_t index;
                if (h.compression == bi_rle8) {
                    index = indices[row * width + x];
                } else {
                    const std::size_t bit = x * h.bits;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit
                    // 8 and shifts by 4, while x = 3 starts at bit 12 and shifts by 0, both in
                    // byte 1.
                    const unsigned shift = 8 - h.bits - bit % 8;
                    index = static_cast<std::uint8_t>((src[bit / 8] >> shift) & ((1u << h.bits) - 1));
                }
                px[0] = palette[index].r;
                px[1] = palette[index].g;
                px[2] = palette[index].b;
                px[3] = 0xFF;
            } else if (h.bits == 24) {
                px[0] = src[x * 3 + 2];
                px[1] = src[x * 3 + 1];
                px[2] = src[x * 3];
                px[3] = 0xFF;
            } else {
                const std::uint8_t* p = src + x * 4;
                const std::uint32_t pixel = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                            std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
                px[0] = channel(pixel, h.masks[0]);
                px[1] = channel(pixel, h.masks[1]);
                px[2] = channel(pixel, h.masks[2]);
                px[3] = channel(pixel, h.masks[3]);
                any_alpha |= px[3] != 0;
            }
        }
    }
    if (h.bits == 32) {
        // Many writers leave the fourth byte 0: an all-zero alpha means none.
        out.has_alpha = any_alpha;
        // With has_alpha false, load_image_from_stream may still apply the mask colour to the
        // picture.
        if (!any_alpha) {
            for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 0xFF;
        }
    }
    return true;
}

}  // namespace

Int unit_init_bmp_loader() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_image_base();
    unit_init_stream_protocols();
    register_image_loader(load_bmp);
    return 0;
}
