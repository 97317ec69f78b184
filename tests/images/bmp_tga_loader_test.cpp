/*
 * Builds small BMP and TGA files in memory and checks what the decoder makes of them whole, cut
 * short and with one byte changed. A builder picks the pixels, encodes them through a spec struct
 * and bmp_file or tga_file, and returns the file with the RGBA result that decoding must give.
 * That result comes from the source pixels, not from a decoder, so both halves of a builder must
 * agree on row order, channel order and alpha. The table of cases feeds every builder's picture to
 * the three parameterised tests.
 */
#include <functional>

#include "decode_helpers.h"

namespace {

struct Picture {
    Bytes file;
    int width, height;
    // Top row first and without padding, whatever order the file stores its rows in.
    Bytes expected;  // RGBA
    bool has_alpha;
};

struct Case {
    const char* name;
    // A function rather than a finished Picture, so the file is built inside the running test and
    // not while the table is initialised.
    std::function<Picture()> make;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BmpTgaDecode : public ::testing::TestWithParam<Case> {};

TEST_P(BmpTgaDecode, GivesEightBitRgba) {
    const Picture p = GetParam().make();
    EXPECT_TRUE(decodes_to(p.file, p.width, p.height, p.expected, p.has_alpha));
}

// ---- BMP -----------------------------------------------------------------

struct BmpSpec {
    int width, height;  // negative height: rows top-down
    int bits;
    std::uint32_t compression = 0;
    Bytes palette{};      // BGRx entries
    Bytes data{};         // pixel data as stored
    std::uint32_t header_size = 40;
    // Written only as far as header_size leaves room after the first 40 bytes: a 40-byte header
    // gets none, a 108-byte one all four.
    std::uint32_t masks[4] = {};
};

Bytes bmp_file(const BmpSpec& s) {
    Bytes info;
    put_u32(info, s.header_size);
    // The 12-byte header has 16-bit sizes and no fields for compression or palette length, so a
    // spec that uses it cannot ask for a compressed form or a negative height.
    if (s.header_size == 12) {
        put_u16(info, s.width);
        put_u16(info, s.height);
        put_u16(info, 1);
        put_u16(info, s.bits);
    } else {
        put_u32(info, s.width);
        // A negative height goes in as two's complement: -4 becomes 0xFFFFFFFC, which marks the
        // rows as top-down.
        put_u32(info, static_cast<std::uint32_t>(s.height));
        put_u16(info, 1);
        put_u16(info, s.bits);
        put_u32(info, s.compression);
        put_u32(info, static_cast<std::uint32_t>(s.data.size()));
        put_u32(info, 2835);
        put_u32(info, 2835);
        put_u32(info, static_cast<std::uint32_t>(s.palette.size() / 4));
        put_u32(info, 0);
        for (std::uint32_t m : s.masks)
            if (info.size() < s.header_size) put_u32(info, m);
        // Fills the rest of a longer header with zeros, so that the palette or the pixels start
        // exactly header_size bytes after the file header.
        info.resize(s.header_size, 0);
    }
    Bytes file = {'B', 'M'};
    // The file header takes 14 bytes. A 24-bit picture without a palette has its pixels at 14 + 40
    // = 54; the RLE picture, with three 4-byte entries, at 66.
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size() + s.palette.size());
    put_u32(file, offset + static_cast<std::uint32_t>(s.data.size()));
    put_u32(file, 0);
    put_u32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), s.palette.begin(), s.palette.end());
    file.insert(file.end(), s.data.begin(), s.data.end());
    return file;
}

// Stores RGBA rows as 24- or 32-bit BMP rows (BGR(A), padded to 4 bytes).
Bytes bmp_rows(const Bytes& rgba, int width, int height, int bits, bool top_down) {
    Bytes out;
    for (int row = 0; row < height; ++row) {
        const int y = top_down ? row : height - 1 - row;
        // Padding is counted from the start of this row: 3 pixels of 24 bits take 9 bytes and get
        // 3 zeros.
        const std::size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[(y * width + x) * 4];
            put_bytes(out, {p[2], p[1], p[0]});
            if (bits == 32) put_u8(out, p[3]);
        }
        while ((out.size() - start) % 4) put_u8(out, 0);
    }
    return out;
}

// With 24 bits, alpha has to be false: the fourth byte is not stored, so a decoder could not give
// it back.
Picture true_colour_bmp(int bits, bool top_down, bool alpha) {
    const int w = 3, h = 4;  // 9-byte rows need padding
    Bytes rgba = pattern_rgba(w, h, alpha);
    BmpSpec s{w, top_down ? -h : h, bits};
    s.data = bmp_rows(rgba, w, h, bits, top_down);
    return {bmp_file(s), w, h, rgba, alpha};
}

// Palette pictures: index (x + 2y) mod colours, packed at `bits` per pixel.
Picture palette_bmp(int bits, int w, std::uint32_t header_size) {
    const int h = 3, colours = 1 << bits;
    BmpSpec s{w, h, bits};
    s.header_size = header_size;
    Bytes palette_rgb;
    for (int i = 0; i < colours; ++i) {
        // Past i = 200 the subtraction goes below zero and wraps as unsigned. The stored palette
        // and the expected one both pass the same value to put_bytes, so they still agree.
        const unsigned r = i * 60 & 0xFF, g = 200 - i, b = i * 13 & 0xFF;
        put_bytes(s.palette, {b, g, r});
        // Entries take 3 bytes after a 12-byte header and 4 after the longer one.
        if (header_size != 12) put_u8(s.palette, 0);
        put_bytes(palette_rgb, {r, g, b});
    }
    Bytes rgba(static_cast<std::size_t>(w * h * 4));
    for (int row = 0; row < h; ++row) {
        const int y = h - 1 - row;
        unsigned acc = 0;
        int used = 0;
        const std::size_t start = s.data.size();
        for (int x = 0; x < w; ++x) {
            const int i = (x + 2 * y) % colours;
            for (int c = 0; c < 3; ++c) rgba[(y * w + x) * 4 + c] = palette_rgb[i * 3 + c];
            rgba[(y * w + x) * 4 + 3] = 255;
            // The leftmost pixel ends up in the highest bits. At 4 bits and width 5, the first
            // stored row (y = 2) has indices 4 to 8 and gives 0x45, 0x67.
            acc = acc << bits | i;
            used += bits;
            if (used == 8) {
                put_u8(s.data, acc);
                acc = used = 0;
            }
        }
        // A part-filled last byte is moved up to the high bits: the fifth index, 8, becomes 0x80.
        // One zero byte then completes the 4-byte row.
        if (used) put_u8(s.data, acc << (8 - used));
        while ((s.data.size() - start) % 4) put_u8(s.data, 0);
    }
    if (header_size == 12) s.palette.resize(colours * 3);
    return {bmp_file(s), w, h, rgba, false};
}

Picture rle8_bmp() {
    // 6x3, bottom-up. Bottom row: a run of 3 of colour 1, a literal run of
    // 1, 1, 2 (odd, so padded), end of line. Then a jump of 2 right and 1 up:
    // the middle row keeps colour 0 and the top row gets a run of 3 of colour
    // 2 from x = 2; then the end of the picture.
    BmpSpec s{6, 3, 8, 1};
    const unsigned colours[3][3] = {{10, 20, 30}, {200, 100, 50}, {1, 2, 250}};
    for (auto& c : colours) put_bytes(s.palette, {c[2], c[1], c[0], 0});
    // A leading 0 is an escape: 0 0 ends the line, 0 1 ends the picture, 0 2 jumps, and 0 3 starts
    // three literal pixels. The end of line has already moved to the middle row, so jumping 1 up
    // lands on the top one.
    s.data = {3, 1, 0, 3, 1, 1, 2, 0, 0, 0, 0, 2, 2, 1, 3, 2, 0, 1};
    const int index[3][6] = {{0, 0, 2, 2, 2, 0}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 2}};  // top row first
    Bytes rgba;
    for (auto& row : index)
        for (int i : row) put_bytes(rgba, {colours[i][0], colours[i][1], colours[i][2], 255});
    return {bmp_file(s), 6, 3, rgba, false};
}

Picture bitfield_bmp() {
    // Bytes stored R, G, B, A: masks in a 108-byte header.
    const int w = 2, h = 2;
    Bytes rgba = pattern_rgba(w, h, true);
    // The negative height makes the rows top-down, and 2 pixels of 4 bytes need no padding, so the
    // RGBA bytes can be stored just as they are.
    BmpSpec s{w, -h, 32, 3};
    s.header_size = 108;
    s.masks[0] = 0x000000FF;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x00FF0000;
    s.masks[3] = 0xFF000000;
    s.data = rgba;
    return {bmp_file(s), w, h, rgba, true};
}

Picture zero_alpha_bmp() {
    // The fourth byte is 0 throughout: no alpha, so the picture is opaque.
    Picture p = true_colour_bmp(32, false, false);
    BmpSpec s{3, 4, 32};
    // Only the file is replaced. The expected pixels and has_alpha = false stay as true_colour_bmp
    // made them, so the zeros must not show up in the result.
    Bytes stored = p.expected;
    for (std::size_t i = 3; i < stored.size(); i += 4) stored[i] = 0;
    s.data = bmp_rows(stored, 3, 4, 32, false);
    p.file = bmp_file(s);
    return p;
}

// ---- TGA -----------------------------------------------------------------

struct TgaSpec {
    int type;        // 1 mapped, 2 true colour, 3 grey; +8 RLE
    int width, height, bits;
    int descriptor;  // alpha bits | 0x10 right-to-left | 0x20 top-down
    Bytes map{};       // BGR(A) entries
    int map_entry_bits = 0;
    Bytes data{};
    Bytes id{};
};

Bytes tga_file(const TgaSpec& s) {
    Bytes f;
    put_bytes(f, {static_cast<unsigned>(s.id.size()), s.map.empty() ? 0u : 1u, static_cast<unsigned>(s.type)});
    put_u16(f, 0);
    // The header counts map entries, not bytes: 12 bytes of 24-bit entries are 4. Testing for an
    // empty map first also avoids a division by zero, as map_entry_bits is then 0.
    put_u16(f, s.map.empty() ? 0 : static_cast<unsigned>(s.map.size() / (s.map_entry_bits / 8)));
    put_u8(f, s.map_entry_bits);
    put_u16(f, 0);
    put_u16(f, 0);
    put_u16(f, s.width);
    put_u16(f, s.height);
    put_bytes(f, {static_cast<unsigned>(s.bits), static_cast<unsigned>(s.descriptor)});
    // The order is fixed: id, then map, then pixels, straight after the 18-byte header.
    f.insert(f.end(), s.id.begin(), s.id.end());
    f.insert(f.end(), s.map.begin(), s.map.end());
    f.insert(f.end(), s.data.begin(), s.data.end());
    return f;
}

// The pixels in file order (rows by the origin bits), each `size` bytes.
std::vector<Bytes> tga_pixels(const Bytes& rgba, int w, int h, int descriptor, int size) {
    std::vector<Bytes> out;
    for (int row = 0; row < h; ++row) {
        // With descriptor 0x30 the first pixel out is the top right one, with 0 the bottom left.
        // The same origin bits must go into the spec, or file and expected picture disagree.
        const int y = descriptor & 0x20 ? row : h - 1 - row;
        for (int col = 0; col < w; ++col) {
            const int x = descriptor & 0x10 ? w - 1 - col : col;
            const std::uint8_t* p = &rgba[(y * w + x) * 4];
            // One byte takes red alone, which is enough for grey because all three components are
            // equal.
            if (size == 1) out.push_back({p[0]});
            else if (size == 3) out.push_back({p[2], p[1], p[0]});
            else out.push_back({p[2], p[1], p[0], p[3]});
        }
    }
    return out;
}

Bytes raw(const std::vector<Bytes>& pixels) {
    Bytes out;
    for (const Bytes& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Run-length packets: equal neighbours become runs, the rest literal packets,
// running across row ends as the format allows.
Bytes rle(const std::vector<Bytes>& pixels) {
    Bytes out;
    for (std::size_t i = 0; i < pixels.size();) {
        std::size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
        if (run > 1) {
            // The low seven bits hold the length less one, hence the limit of 128. Pixels A A A B
            // C C give 0x82 A, 0x00 B, 0x81 C.
            put_u8(out, 0x80 | (run - 1));
            out.insert(out.end(), pixels[i].begin(), pixels[i].end());
            i += run;
            continue;
        }
        std::size_t lit = 1;
        while (i + lit < pixels.size() && lit < 128 && pixels[i + lit] != pixels[i + lit - 1]) ++lit;
        // In A A A B C C the scan from B stops after B C, and C is handed back to begin its own
        // run. Stopping at 128 with pixels left also hands one back, which the next packet picks
        // up. At least one pixel remains, so the loop moves on.
        if (i + lit < pixels.size() && lit > 1) --lit;  // leave the start of the next run
        put_u8(out, lit - 1);
        for (std::size_t k = 0; k < lit; ++k) out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
        i += lit;
    }
    return out;
}

// A picture with flat stretches (for runs) and changing stretches (for
// literal packets).
Bytes runs_rgba(int w, int h, bool alpha) {
    Bytes rgba = pattern_rgba(w, h, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 4; ++c) rgba[(y * w + x) * 4 + c] = static_cast<std::uint8_t>(y < 2 ? 90 + c : 200);
    return rgba;
}

Picture true_colour_tga(int bits, int descriptor, bool compressed) {
    const int w = 7, h = 5;
    const bool alpha = bits == 32;
    Bytes rgba = runs_rgba(w, h, alpha);
    if (!alpha)
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    const auto pixels = tga_pixels(rgba, w, h, descriptor, bits / 8);
    TgaSpec s{compressed ? 10 : 2, w, h, bits, descriptor | (alpha ? 8 : 0)};
    s.data = compressed ? rle(pixels) : raw(pixels);
    // Moves the pixels from byte 18 to byte 22, so a decoder that ignores the id length reads them
    // wrongly.
    s.id = {'t', 'e', 's', 't'};
    return {tga_file(s), w, h, rgba, alpha};
}

Picture grey_tga(bool compressed) {
    const int w = 6, h = 4;
    Bytes rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Three equal columns make a run in each row; the rest changes from pixel to pixel and
            // makes literal packets.
            const unsigned g = x < 3 ? 77 : (x * 40 + y * 9) & 0xFF;
            put_bytes(rgba, {g, g, g, 255});
        }
    TgaSpec s{compressed ? 11 : 3, w, h, 8, 0x20};
    const auto pixels = tga_pixels(rgba, w, h, 0x20, 1);
    s.data = compressed ? rle(pixels) : raw(pixels);
    return {tga_file(s), w, h, rgba, false};
}

Picture mapped_tga(bool compressed) {
    const int w = 5, h = 3;
    const unsigned map[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 99, 199}};
    TgaSpec s{compressed ? 9 : 1, w, h, 8, 0};
    s.map_entry_bits = 24;
    for (auto& c : map) put_bytes(s.map, {c[2], c[1], c[0]});
    Bytes rgba;
    std::vector<Bytes> indices(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = x < 2 ? 3 : (x + y) % 4;
            put_bytes(rgba, {map[i][0], map[i][1], map[i][2], 255});
            // Descriptor 0 means bottom row first, so pixel (0, 0) goes to place (3 - 1) * 5 = 10.
            // The list is sized beforehand because it is not filled in order, unlike rgba.
            indices[(h - 1 - y) * w + x] = {static_cast<std::uint8_t>(i)};
        }
    s.data = compressed ? rle(indices) : raw(indices);
    return {tga_file(s), w, h, rgba, false};
}

const Case cases[] = {
    {"bmp24_bottom_up", [] { return true_colour_bmp(24, false, false); }},
    {"bmp24_top_down", [] { return true_colour_bmp(24, true, false); }},
    {"bmp32_alpha", [] { return true_colour_bmp(32, false, true); }},
    {"bmp32_zero_alpha", zero_alpha_bmp},
    {"bmp32_bitfields", bitfield_bmp},
    {"bmp8_palette", [] { return palette_bmp(8, 5, 40); }},
    {"bmp4_palette", [] { return palette_bmp(4, 5, 40); }},
    {"bmp1_palette", [] { return palette_bmp(1, 11, 40); }},
    {"bmp8_os2_header", [] { return palette_bmp(8, 3, 12); }},
    {"bmp_rle8", rle8_bmp},
    {"tga24_raw", [] { return true_colour_tga(24, 0, false); }},
    {"tga24_rle", [] { return true_colour_tga(24, 0, true); }},
    {"tga32_raw_top_down", [] { return true_colour_tga(32, 0x20, false); }},
    {"tga32_rle_right_to_left", [] { return true_colour_tga(32, 0x10, true); }},
    {"tga24_rle_top_right", [] { return true_colour_tga(24, 0x30, true); }},
    {"tga_grey_raw", [] { return grey_tga(false); }},
    {"tga_grey_rle", [] { return grey_tga(true); }},
    {"tga_mapped_raw", [] { return mapped_tga(false); }},
    {"tga_mapped_rle", [] { return mapped_tga(true); }},
};

// Every cut-off file is refused, however little is missing.
TEST_P(BmpTgaDecode, RefusesEveryTruncation) {
    const Picture p = GetParam().make();
    for (std::size_t size = 0; size < p.file.size(); ++size) {
        // A separate copy, so that a read past the cut cannot quietly find the missing bytes. The
        // files must end at their last needed byte: even the RLE picture short of the final 1 of
        // its end marker has to be refused.
        const Bytes cut(p.file.begin(), p.file.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(decode(cut), NullObject) << "cut to " << size << " of " << p.file.size() << " bytes";
    }
}

// Damage anywhere in the file may give some picture or none, but always a
// well-formed one (and never a crash, which the sanitiser build watches).
TEST_P(BmpTgaDecode, SurvivesDamagedBytes) {
    const Picture p = GetParam().make();
    for (std::size_t at = 0; at < p.file.size(); ++at) {
        // The last value flips the top and bottom bits, so it always differs from the original:
        // 'B', 0x42, becomes 0xC3. The other two may equal the byte already there.
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(p.file[at] ^ 0x81)}) {
            Bytes damaged = p.file;
            damaged[at] = value;
            if (Image* image = decode(damaged)) {
                // Converting width first makes the whole product std::size_t, so large damaged
                // dimensions do not overflow an int.
                EXPECT_EQ(image->pixels.size(), std::size_t(image->width) * image->height * 4) << "byte " << at;
            }
        }
    }
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, BmpTgaDecode, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
