/*
 * Checks that the PNG loader turns many kinds of PNG into 8-bit RGBA. Each case fills a spec and,
 * next to it, the pixels that must come out; make_file adds size and interlacing and has write_png
 * encode the spec. The suite runs each case plain and interlaced through three tests: exact pixels
 * with and without the mask, refusal of shortened files, and consistent images from damaged ones.
 * A single larger picture follows at the end.
 */
#include <png.h>

#include <functional>

#include "decode_helpers.h"

namespace {

constexpr int W = 9, H = 7;  // odd sizes leave some Adam7 passes partly empty

// Packs per-pixel values of `bits` each into PNG rows.
Bytes pack_rows(const std::vector<unsigned>& values, int per_row, int bits) {
    Bytes out;
    for (std::size_t row = 0; row < values.size() / per_row; ++row) {
        if (bits == 16) {
            for (int i = 0; i < per_row; ++i) put_bytes(out, {values[row * per_row + i] >> 8, values[row * per_row + i] & 0xFF});
            continue;
        }
        unsigned acc = 0;
        int used = 0;
        for (int i = 0; i < per_row; ++i) {
            // Earlier pixels end up in the higher bits, as PNG wants: the 2-bit values 1, 2, 3, 0
            // pack into 0x6C. The depths below 8 used here divide 8, so the count meets 8 exactly.
            acc = acc << bits | values[row * per_row + i];
            used += bits;
            if (used == 8) {
                put_u8(out, acc);
                acc = used = 0;
            }
        }
        // A PNG row starts on a fresh byte, so a partly filled one is padded at the low end. With
        // nine 1-bit pixels the ninth is shifted up by 7.
        if (used) put_u8(out, acc << (8 - used));
    }
    return out;
}

struct PngCase {
    const char* name;
    // Transparency from a tRNS chunk counts as alpha here, for palettes and colour keys alike, so
    // the mask must leave such pictures alone.
    bool has_alpha;
    // Fills the spec's header and samples and the RGBA the loader must give.
    std::function<void(PngSpec&, Bytes&)> make;
};

void grey_case(PngSpec& s, Bytes& want, int bits) {
    const unsigned top = (1u << bits) - 1;
    std::vector<unsigned> v;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (bits == 16) {
                const unsigned g8 = (x * 29 + y * 3) & 0xFF;
                v.push_back(g8 << 8 | 0x37);  // the low byte is dropped
                put_bytes(want, {g8, g8, g8, 255});
                continue;
            }
            const unsigned g = (x * 5 + y * 3) % (top + 1);
            v.push_back(g);
            // Stretches the value to the full byte range: at 2 bits, 0 to 3 become 0, 85, 170 and
            // 255.
            const unsigned g8 = g * 255 / top;
            put_bytes(want, {g8, g8, g8, 255});
        }
    s.colour_type = PNG_COLOR_TYPE_GRAY;
    s.bit_depth = bits;
    s.samples = pack_rows(v, W, bits);
}

void palette_case(PngSpec& s, Bytes& want, int bits, bool with_trns) {
    const unsigned colours = 1u << bits;
    // The remainder binds tighter than the subtraction, so green stays within a byte: entry 13
    // gives 255 - 260 % 256 = 251.
    for (unsigned i = 0; i < colours; ++i) put_bytes(s.palette, {i * 40 & 0xFF, 255 - i * 20 % 256, i * 7 & 0xFF});
    if (with_trns) s.transparency = {0, 128};  // entries past the list stay opaque
    std::vector<unsigned> v;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const unsigned i = (x + y * 2) % colours;
            v.push_back(i);
            // With the two-entry list, index 0 is fully transparent, index 1 has alpha 128 and the
            // others get 255. Without a list every index gets 255.
            const unsigned a = i < s.transparency.size() ? s.transparency[i] : 255;
            put_bytes(want, {s.palette[i * 3], s.palette[i * 3 + 1], s.palette[i * 3 + 2], a});
        }
    s.colour_type = PNG_COLOR_TYPE_PALETTE;
    s.bit_depth = bits;
    s.samples = pack_rows(v, W, bits);
}

const PngCase png_cases[] = {
    {"rgba8", true, [](PngSpec& s, Bytes& want) {
         s.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
         want = s.samples = pattern_rgba(W, H, true);
     }},
    {"rgb8", false, [](PngSpec& s, Bytes& want) {
         const Bytes rgba = pattern_rgba(W, H, false);
         // The end pointer is exclusive, so three of the four bytes are copied and alpha is
         // dropped.
         for (std::size_t i = 0; i < rgba.size(); i += 4) s.samples.insert(s.samples.end(), &rgba[i], &rgba[i + 3]);
         s.colour_type = PNG_COLOR_TYPE_RGB;
         want = rgba;
     }},
    {"rgb8_colour_key", true, [](PngSpec& s, Bytes& want) {
         want = pattern_rgba(W, H, false);
         for (std::size_t i = 0; i < want.size(); i += 4) s.samples.insert(s.samples.end(), &want[i], &want[i + 3]);
         s.colour_type = PNG_COLOR_TYPE_RGB;
         // The key holds 16 bits per channel, high byte first, even for an 8-bit picture, hence
         // the zeros. It names the first pixel's colour, and the loop below clears the alpha of
         // any pixel that shares it.
         s.transparency = {0, want[0], 0, want[1], 0, want[2]};
         for (std::size_t i = 0; i < want.size(); i += 4)
             if (want[i] == want[0] && want[i + 1] == want[1] && want[i + 2] == want[2]) want[i + 3] = 0;
     }},
    {"rgba16", true, [](PngSpec& s, Bytes& want) {
         want = pattern_rgba(W, H, true);
         std::vector<unsigned> v;
         // The wanted byte is the high half and its complement the low half. For 5 the sample is
         // 0x05FA: dropping the low byte gives 5, while rounding to the nearest level would give
         // 6.
         for (std::uint8_t b : want) v.push_back(b * 256u + (255 - b));
         s.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
         s.bit_depth = 16;
         s.samples = pack_rows(v, W * 4, 16);
     }},
    {"grey1", false, [](PngSpec& s, Bytes& want) { grey_case(s, want, 1); }},
    {"grey2", false, [](PngSpec& s, Bytes& want) { grey_case(s, want, 2); }},
    {"grey8", false, [](PngSpec& s, Bytes& want) { grey_case(s, want, 8); }},
    {"grey16", false, [](PngSpec& s, Bytes& want) { grey_case(s, want, 16); }},
    {"grey_alpha8", true, [](PngSpec& s, Bytes& want) {
         for (int y = 0; y < H; ++y)
             for (int x = 0; x < W; ++x) {
                 // Both stay within a byte at this size: grey reaches 8 * 20 + 6 = 166 and alpha
                 // falls to 255 - 180 = 75.
                 const unsigned g = x * 20 + y, a = 255 - y * 30;
                 put_bytes(s.samples, {g, a});
                 put_bytes(want, {g, g, g, a});
             }
         s.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
     }},
    {"palette8", false, [](PngSpec& s, Bytes& want) { palette_case(s, want, 8, false); }},
    {"palette8_trns", true, [](PngSpec& s, Bytes& want) { palette_case(s, want, 8, true); }},
    {"palette2", false, [](PngSpec& s, Bytes& want) { palette_case(s, want, 2, false); }},
    {"palette4_trns", true, [](PngSpec& s, Bytes& want) { palette_case(s, want, 4, true); }},
};

// GoogleTest finds this by its name and argument type and prints the case's name, not the raw
// bytes of the struct.
void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

class PngDecode : public ::testing::TestWithParam<std::tuple<PngCase, bool>> {};

// The case's file; `want` receives the RGBA pixels it must decode to.
Bytes make_file(const PngCase& c, bool interlaced, Bytes& want) {
    PngSpec spec;
    spec.width = W;
    spec.height = H;
    spec.interlaced = interlaced;
    // The case sets colour type, depth and samples, and several cases append to `want`, so it must
    // be empty on entry.
    c.make(spec, want);
    return write_png(spec);
}

Bytes make_file(const PngCase& c, bool interlaced) {
    Bytes ignored;
    return make_file(c, interlaced, ignored);
}

TEST_P(PngDecode, GivesEightBitRgba) {
    const auto& [c, interlaced] = GetParam();
    Bytes want;
    const Bytes file = make_file(c, interlaced, want);
    // write_png returns an empty file on failure. Stopping here keeps a bad spec from looking like
    // a loader error.
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(want.size(), std::size_t(W * H * 4));
    EXPECT_TRUE(decodes_to(file, W, H, want, c.has_alpha));
}

TEST_P(PngDecode, RefusesEveryTruncation) {
    const auto& [c, interlaced] = GetParam();
    const Bytes file = make_file(c, interlaced);
    for (std::size_t size = 0; size < file.size(); ++size) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(decode(cut), NullObject) << "cut to " << size << " of " << file.size() << " bytes";
    }
}

TEST_P(PngDecode, SurvivesDamagedBytes) {
    const auto& [c, interlaced] = GetParam();
    const Bytes file = make_file(c, interlaced);
    for (std::size_t at = 0; at < file.size(); ++at) {
        Bytes damaged = file;
        damaged[at] ^= 0x81;
        // Either outcome is accepted. If an image does come back, its buffer must match the size
        // it reports, even when the damage hit the header.
        if (Image* image = decode(damaged)) {
            EXPECT_EQ(image->pixels.size(), std::size_t(image->width) * image->height * 4) << "byte " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PngDecode, ::testing::Combine(::testing::ValuesIn(png_cases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_interlaced" : "_plain");
                         });

// A large picture goes through the same path as the small ones; this one has
// the show's background size.
TEST(PngLoader, DecodesAWidePicture) {
    const Bytes rgba = pattern_rgba(640, 322, true);
    EXPECT_TRUE(decodes_to(write_rgba_png(640, 322, rgba, false), 640, 322, rgba, true));
}

}  // namespace
