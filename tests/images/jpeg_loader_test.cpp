/*
 * Encodes one small, smooth picture as a grey or RGB JPEG, baseline or progressive, and sends it
 * through the loader chain. The parameter table at the end supplies the four forms, and make_file
 * turns a form into bytes for each test. Intact files must come back close to their samples and
 * opaque, shortened files must be refused, and files with one altered byte may do either as long
 * as the image is consistent.
 */
#include <cstdlib>

#include "decode_helpers.h"

namespace {

constexpr int W = 24, H = 17;  // not a multiple of the 8x8 or 16x16 blocks

// A smooth picture, so that the lossy round trip stays close.
Bytes smooth_samples(int components) {
    Bytes out;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The values stay inside a byte without wrapping: red ends at 40 + 23 * 6 = 178, green
            // at 188 and blue at 131. A wrap would put a hard edge into the picture and cost
            // accuracy.
            put_u8(out, 40 + x * 6);
            if (components == 3) put_bytes(out, {60u + y * 8, 200u - x * 3});
        }
    return out;
}

struct JpegCase {
    const char* name;
    int components;
    bool progressive;
};

class JpegDecode : public ::testing::TestWithParam<JpegCase> {};

Bytes make_file(const JpegCase& c) {
    return write_jpeg(W, H, c.components, smooth_samples(c.components), 95, c.progressive);
}

TEST_P(JpegDecode, GivesOpaqueRgbaCloseToTheSource) {
    const JpegCase& c = GetParam();
    const Bytes samples = smooth_samples(c.components);
    Image* image = decode(make_file(c));
    ASSERT_NE(image, NullObject);
    ASSERT_EQ(image->width, W);
    ASSERT_EQ(image->height, H);
    for (int i = 0; i < W * H; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            // A grey file has one sample per pixel, which is expected in all three colour
            // channels.
            const int source = samples[i * c.components + (c.components == 3 ? ch : 0)];
            ASSERT_NEAR(image->pixels[i * 4 + ch], source, 8) << "pixel " << i << " channel " << ch;
        }
        ASSERT_EQ(image->pixels[i * 4 + 3], 255);
    }
}

// A JPEG has no alpha, so the mask applies to it.
TEST_P(JpegDecode, IsMaskedAsAPictureWithoutAlpha) {
    const Bytes file = make_file(GetParam());
    Image* plain = decode(file);
    ASSERT_NE(plain, NullObject);
    // The key comes from the decoded pixel because the mask needs an exact match, while lossy
    // coding may shift the source colour by a few levels.
    set_mask_colour(plain->pixels[0], plain->pixels[1], plain->pixels[2]);
    Image* masked = decode(file, masked_image);
    set_mask_colour(0, 0, 0);
    EXPECT_EQ(masked->pixels[3], 0);
}

TEST_P(JpegDecode, RefusesEveryTruncation) {
    const Bytes file = make_file(GetParam());
    for (std::size_t size = 0; size < file.size(); ++size) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(decode(cut), NullObject) << "cut to " << size << " of " << file.size() << " bytes";
    }
}

TEST_P(JpegDecode, SurvivesDamagedBytes) {
    const Bytes file = make_file(GetParam());
    for (std::size_t at = 0; at < file.size(); ++at) {
        Bytes damaged = file;
        // Flips the top and bottom bit, so the byte is sure to change: 0x00 becomes 0x81.
        damaged[at] ^= 0x81;
        if (Image* image = decode(damaged)) {
            EXPECT_EQ(image->pixels.size(), std::size_t(image->width) * image->height * 4) << "byte " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, JpegDecode,
                         ::testing::Values(JpegCase{"grey", 1, false}, JpegCase{"rgb", 3, false},
                                           JpegCase{"grey_progressive", 1, true},
                                           JpegCase{"rgb_progressive", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
