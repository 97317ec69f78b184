// TGA pictures: true-colour 24/32-bit, grey 8-bit and 8-bit colour-mapped
// (24/32-bit map entries), uncompressed or run-length encoded, with either
// vertical and horizontal origin.
#include "images/byte_reader.h"
#include "images/image.h"
#include "images/pixel_limits.h"
#include "runtime/unit.h"

namespace {

// The run-length flag is a separate bit on top of the picture kind: type 10 is 8 + 2, so clearing
// the flag leaves true_colour.
enum TgaType : std::uint8_t { mapped = 1, true_colour = 2, grey = 3, rle_flag = 8 };

// A run packet of 1 + 4 bytes covers at most 128 pixels.
constexpr std::int64_t max_rle_pixels_per_byte = 128;
constexpr Int max_tga_bytes = static_cast<Int>(max_image_pixels * 4 + (1 << 20));

struct TgaHeader {
    std::uint8_t id_length, map_type, type;
    std::uint16_t map_first, map_length;
    std::uint8_t map_entry_bits;
    std::uint16_t width, height;
    std::uint8_t bits, descriptor;
};

bool read_header(ByteReader& in, TgaHeader& h) {
    h.id_length = in.u8();
    h.map_type = in.u8();
    h.type = in.u8();
    h.map_first = in.u16();
    h.map_length = in.u16();
    h.map_entry_bits = in.u8();
    in.skip(4);  // x and y origin
    h.width = in.u16();
    h.height = in.u16();
    h.bits = in.u8();
    h.descriptor = in.u8();
    // One check covers all the reads above, since a short header marks the reader as failed.
    if (in.failed() || h.map_type > 1 || (h.descriptor & 0xC0)) return false;
    switch (h.type & ~rle_flag) {
    case mapped:
        // Indices are single bytes, so the map must lie within 0 to 255; it must also have at
        // least one entry, because expand falls back on the first.
        return h.map_type == 1 && h.bits == 8 && (h.map_entry_bits == 24 || h.map_entry_bits == 32) &&
               h.map_length > 0 && h.map_first + h.map_length <= 256;
    case true_colour: return h.bits == 24 || h.bits == 32;
    case grey: return h.bits == 8;
    default: return false;
    }
}

// Expands one stored pixel to RGBA.
struct PixelFormat {
    // Both members are references, so the header and the map must outlive the format; in load_tga
    // all three are locals of the same call.
    const TgaHeader& h;
    const std::vector<std::uint8_t>& map;  // RGBA entries from map_first on

    void expand(const std::uint8_t* p, std::uint8_t* px) const {
        switch (h.type & ~rle_flag) {
        case mapped: {
            // The map is stored from map_first on, so the index is shifted down. With map_first 16
            // and map_length 32, index 20 reads entry 4, while 60 is out of range and reads entry
            // 0.
            const std::size_t i = p[0] >= h.map_first && p[0] < h.map_first + h.map_length ? p[0] - h.map_first : 0;
            for (int c = 0; c < 4; ++c) px[c] = map[i * 4 + c];
            break;
        }
        case grey:
            px[0] = px[1] = px[2] = p[0];
            px[3] = 0xFF;
            break;
        default:
            px[0] = p[2];
            px[1] = p[1];
            px[2] = p[0];
            px[3] = h.bits == 32 ? p[3] : 0xFF;
        }
    }
};

bool load_tga(Stream* stream, Pixmap& out) {
    // TGA has no signature: the header must be plausible in every field
    // before the rest of the stream is read.
    std::uint8_t head[18];
    const Int start = stream->position();
    if (stream->read(head, 18) != 18) return false;
    ByteReader header_in(head, 18);
    TgaHeader h;
    if (!read_header(header_in, h) || !fits_image_limits(h.width, h.height)) return false;
    // Back to the header, so that the block holds the whole picture and the skip below can count
    // from its first byte.
    stream->seek(start);
    std::vector<std::uint8_t> bytes;
    if (!read_all(stream, bytes, max_tga_bytes)) return false;
    ByteReader in(bytes.data(), bytes.size());
    in.skip(18 + h.id_length);

    std::vector<std::uint8_t> map;
    bool map_alpha = false;
    // Rounds up to whole bytes: 24 bits take 3 and 32 bits take 4.
    const std::size_t entry = (h.map_entry_bits + 7) / 8;
    if (h.map_type == 1 && (h.type & ~rle_flag) != mapped) {
        in.skip(std::size_t{h.map_length} * entry);  // a map a true-colour picture does not use
    } else if (h.map_type == 1) {
        // The loop below reads through here() without a check of its own, so the whole map must be
        // present.
        if (in.failed() || in.left() < std::size_t{h.map_length} * entry) return false;
        map.resize(std::size_t{h.map_length} * 4);
        for (std::size_t i = 0; i < h.map_length; ++i) {
            const std::uint8_t* p = in.here();
            map[i * 4] = p[2];
            map[i * 4 + 1] = p[1];
            map[i * 4 + 2] = p[0];
            map[i * 4 + 3] = entry == 4 ? p[3] : 0xFF;
            // The pixels of a mapped picture are 8-bit, so only the map can bring alpha; this is
            // kept for the check at the end.
            map_alpha |= entry == 4;
            in.skip(entry);
        }
    }
    if (in.failed()) return false;

    const std::size_t width = h.width, height = h.height, count = width * height;
    const std::size_t bytes_per_pixel = h.bits / 8;
    const bool rle = h.type & rle_flag;
    // Runs before the pixel buffers are allocated. Raw data must be there in full; for run-length
    // data this is only a lower bound, so 1000 x 1000 pixels need at least 7813 bytes, and the
    // loop checks each packet exactly.
    if (!bytes_can_hold(std::int64_t(rle ? count : count * bytes_per_pixel), std::int64_t(in.left()),
                        rle ? max_rle_pixels_per_byte : 1))
        return false;

    // Decode in stored order, then place the rows by the origin bits.
    std::vector<std::uint8_t> stored(count * 4);
    const PixelFormat format{h, map};
    // The inner loop advances i. Pixels are decoded as one sequence, so a packet may run on from
    // one row into the next.
    for (std::size_t i = 0; i < count;) {
        std::size_t run = 1;
        bool repeat = false;
        if (rle) {
            const std::uint8_t packet = in.u8();
            // The low seven bits hold the length less one and the top bit marks a repeat: 0x83 is
            // one stored pixel used four times, 0x03 is four pixels stored in turn.
            run = (packet & 0x7F) + 1u;
            repeat = packet & 0x80;
        }
        // Counts the whole packet even if it goes past the last pixel, so its data must be present
        // although the loop below stops at count.
        const std::size_t needed = repeat ? bytes_per_pixel : run * bytes_per_pixel;
        if (in.failed() || in.left() < needed) return false;
        for (std::size_t k = 0; k < run && i < count; ++k, ++i) {
            format.expand(in.here() + (repeat ? 0 : k * bytes_per_pixel), &stored[i * 4]);
        }
        // Skipped only after the run is expanded, because a repeat reads the same stored pixel
        // each time. Uncompressed pixels pass through here one by one.
        in.skip(needed);
    }

    const bool right_to_left = h.descriptor & 0x10;
    const bool top_down = h.descriptor & 0x20;
    out.width = h.width;
    out.height = h.height;
    out.rgba.resize(count * 4);
    bool any_alpha = false;
    for (std::size_t row = 0; row < height; ++row) {
        const std::size_t y = top_down ? row : height - 1 - row;
        for (std::size_t col = 0; col < width; ++col) {
            // Columns are mirrored in the same way as rows: at width 4, stored column 0 of a
            // right-to-left picture lands at x = 3.
            const std::size_t x = right_to_left ? width - 1 - col : col;
            const std::uint8_t* src = &stored[(row * width + col) * 4];
            std::uint8_t* px = &out.rgba[(y * width + x) * 4];
            for (int c = 0; c < 4; ++c) px[c] = src[c];
            any_alpha |= src[3] != 0;
        }
    }
    // Other pictures already got 0xFF from expand and keep has_alpha false, which leaves them open
    // to the mask colour.
    if (h.bits == 32 || map_alpha) {
        // As in BMP, a fourth byte that is 0 throughout carries no alpha.
        out.has_alpha = any_alpha;
        if (!any_alpha) {
            for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 0xFF;
        }
    }
    return true;
}

}  // namespace

Int unit_init_tga_loader() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_image_base();
    unit_init_stream_protocols();
    // Comes after the units it builds on, and behind the guard above because register_image_loader
    // would add a second entry if called again.
    register_image_loader(load_tga);
    return 0;
}
