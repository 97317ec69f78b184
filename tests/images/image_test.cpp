// The loader chain, the image flags and the handle; headers that ask for
// absurd sizes.
#include <zlib.h>

#include <cstring>

#include "decode_helpers.h"
#include "streams/embedded.h"

namespace {

// A 3x2 RGB picture whose first pixel is black (the default mask colour).
Bytes rgb_png_with_black() {
    // Row by row, pixels 0 and 2 are black, pixel 1 is (10, 20, 30) and pixel 4 is (0, 0, 1), one
    // step away from black. The mask tests below rely on these positions.
    Bytes rgb = {0, 0, 0, 10, 20, 30, 0, 0, 0, 40, 50, 60, 0, 0, 1, 255, 255, 255};
    return write_png({3, 2, 2 /* RGB */, 8, false, rgb, {}, {}});
}

// The same picture with an alpha channel, alpha 255 everywhere.
Bytes rgba_png_with_black() {
    Bytes rgba = pattern_rgba(3, 2, false);
    // Blackens pixel 0 only. The pattern gives it alpha 255 in byte 3, and the loop stops short of
    // that byte.
    for (int c = 0; c < 3; ++c) rgba[c] = 0;
    return write_rgba_png(3, 2, rgba, false);
}

TEST(ImageLoading, DataThatIsNoPictureGivesTheNullObject) {
    // Several inputs begin with a real signature and then stop, so recognising a format is not
    // enough to produce an image. The empty input covers a stream that has nothing to read.
    const Bytes cases[] = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        {'B', 'M'},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
        {0xFF, 0xD8, 0xFF},
        Bytes(18, 0),  // a TGA header of type 0: no picture
        Bytes(300, 0xA5),
    };
    for (const Bytes& bytes : cases) EXPECT_EQ(decode(bytes), NullObject) << bytes.size() << " bytes";
}

TEST(ImageLoading, PathsThatCannotBeOpenedGiveTheNullObject) {
    init_picture_loaders();
    EXPECT_EQ(load_image("/no/such/picture.png"_s, -1), NullObject);
    EXPECT_EQ(load_image("incbin::never-registered.png"_s, -1), NullObject);
    EXPECT_EQ(load_image_from_stream(NullObject, -1), NullObject);
}

TEST(ImageLoading, OpensEmbeddedPicturesByName) {
    // Static storage keeps the bytes at one address until the program ends, so the pointer handed
    // to the registration outlives this test.
    static const Bytes file = write_rgba_png(5, 4, pattern_rgba(5, 4, true), true);
    register_embedded_file("image-test-embedded.png"_s, file.data(), static_cast<Int>(file.size()));
    init_picture_loaders();
    Image* image = load_image("incbin::image-test-embedded.png"_s, 0);
    ASSERT_NE(image, NullObject);
    EXPECT_EQ(image->width, 5);
    EXPECT_EQ(image->height, 4);
    EXPECT_EQ(image->frames, 1);
    EXPECT_EQ(image->pixels, pattern_rgba(5, 4, true));
    EXPECT_EQ(image->handle_x, 0.0f);
    EXPECT_EQ(image->handle_y, 0.0f);
    EXPECT_EQ(image->texture.get(), NullObject);
}

TEST(ImageLoading, DecodesFromTheStreamsCurrentPosition) {
    Bytes bytes = {'j', 'u', 'n', 'k'};
    const Bytes file = rgb_png_with_black();
    bytes.insert(bytes.end(), file.begin(), file.end());
    init_picture_loaders();
    auto* stream = new MemoryStream(bytes.data(), static_cast<Int>(bytes.size()));
    // Skips the four junk bytes. A loader that went back to offset 0 would meet "junk" instead of
    // the PNG signature.
    stream->seek(4);
    Image* image = load_image_from_stream(stream, 0);
    ASSERT_NE(image, NullObject);
    EXPECT_EQ(image->width, 3);
}

TEST(ImageFlags, AutomaticFlagsStandForTheCurrentSetting) {
    const Bytes file = rgb_png_with_black();
    // The first pixel is black, so its alpha shows whether the mask was applied. Rows one and two
    // take over the current setting. In row three an explicit request for filtering alone wins
    // over a setting that includes the mask, and alpha stays 255. In row four an explicit mask
    // works although the setting is 0.
    const struct {
        Int automatic;
        Int requested;
        Int expected_flags;
        std::uint8_t first_alpha;
    } cases[] = {
        {masked_image | filtered_image, automatic_flags, masked_image | filtered_image, 0},
        {filtered_image, automatic_flags, filtered_image, 255},
        {masked_image | filtered_image, filtered_image, filtered_image, 255},
        {0, masked_image, masked_image, 0},
    };
    for (const auto& c : cases) {
        set_automatic_image_flags(c.automatic);
        Image* image = decode(file, c.requested);
        ASSERT_NE(image, NullObject);
        EXPECT_EQ(image->flags, c.expected_flags) << "automatic " << c.automatic << " requested " << c.requested;
        EXPECT_EQ(image->pixels[3], c.first_alpha) << "automatic " << c.automatic << " requested " << c.requested;
    }
    // The setting is global and the last row left it at 0, so it is set again for the tests that
    // follow.
    set_automatic_image_flags(masked_image | filtered_image);
}

TEST(ImageFlags, MaskKeysOnlyTheMaskColourAndOnlyWithoutAlpha) {
    Image* rgb = decode(rgb_png_with_black(), masked_image);
    ASSERT_NE(rgb, NullObject);
    // (0, 0, 0) twice; (0, 0, 1) is not the mask colour.
    const std::uint8_t alphas[] = {0, 255, 0, 255, 255, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rgb->pixels[i * 4 + 3], alphas[i]) << "pixel " << i;

    Image* rgba = decode(rgba_png_with_black(), masked_image);
    ASSERT_NE(rgba, NullObject);
    // This pixel has the mask colour too, but the picture brings its own alpha channel, so the
    // stored 255 must stand.
    EXPECT_EQ(rgba->pixels[3], 255);

    // Moves the key to the colour of pixel 1, so black stays opaque and byte 7, the alpha of pixel
    // 1, becomes 0. The colour is global: it has to be set before the decode, and it is put back
    // before the checks.
    set_mask_colour(10, 20, 30);
    Image* other = decode(rgb_png_with_black(), masked_image);
    set_mask_colour(0, 0, 0);
    EXPECT_EQ(other->pixels[3], 255);
    EXPECT_EQ(other->pixels[7], 0);
}

TEST(ImageHandle, CentringPutsTheHandleInTheMiddle) {
    // The odd sizes show that halves are kept: a height of 57 must give 28.5, where integer
    // division would give 28.
    const struct {
        Int width, height;
        Float x, y;
    } cases[] = {{32, 32, 16.0f, 16.0f}, {46, 57, 23.0f, 28.5f}, {1, 1, 0.5f, 0.5f}};
    for (const auto& c : cases) {
        Pixmap p;
        p.width = c.width;
        p.height = c.height;
        p.rgba.resize(std::size_t(c.width) * c.height * 4);
        Image* image = new Image(std::move(p), 0);
        EXPECT_EQ(centre_image_handle(image), 0);
        EXPECT_EQ(image->handle_x, c.x);
        EXPECT_EQ(image->handle_y, c.y);
    }
    // A null image is accepted and returns the same 0 as a real one.
    EXPECT_EQ(centre_image_handle(NullObject), 0);
}

// ---- headers that ask for too much --------------------------------------

void set_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void set_le32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A valid PNG with other dimensions in its header (and a matching CRC).
Bytes png_claiming(std::uint32_t width, std::uint32_t height) {
    Bytes f = write_rgba_png(2, 2, pattern_rgba(2, 2, true), false);
    set_be32(f, 16, width);
    set_be32(f, 20, height);
    // The PNG header chunk has its type at byte 12, width at 16, height at 20 and its CRC at 29.
    // The CRC covers type and data, 4 + 13 = 17 bytes, so it is computed after both dimensions are
    // written. With a stale CRC the file could be refused for its checksum and not for its size.
    set_be32(f, 29, static_cast<std::uint32_t>(crc32(0, f.data() + 12, 17)));
    return f;
}

Bytes bmp_claiming(std::int32_t width, std::int32_t height) {
    Bytes f = {'B', 'M'};
    put_u32(f, 0);
    put_u32(f, 0);
    put_u32(f, 54);
    put_u32(f, 40);
    put_u32(f, static_cast<std::uint32_t>(width));
    put_u32(f, static_cast<std::uint32_t>(height));
    put_u16(f, 1);
    put_u16(f, 24);
    f.resize(54 + 64, 0x40);  // a little pixel data, far too little
    // The fields written so far end at byte 30, so the resize also filled the compression field
    // there with 0x40. Zero marks the pixels as uncompressed.
    set_le32(f, 30, 0);
    return f;
}

Bytes bmp_rle_claiming(std::int32_t width, std::int32_t height) {
    Bytes f = bmp_claiming(width, height);
    // Turns the 24-bit header into an 8-bit one with compression 1, which is RLE8.
    f[28] = 8;
    set_le32(f, 30, 1);
    set_le32(f, 46, 1);                    // one palette entry
    f.insert(f.begin() + 54, {0, 0, 0, 0});
    // The palette entry inserted at 54 pushes the pixel data four bytes further, so the data
    // offset becomes 58.
    set_le32(f, 10, 58);
    return f;
}

Bytes tga_claiming(unsigned width, unsigned height, unsigned type) {
    Bytes f = {0, 0, static_cast<std::uint8_t>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put_u16(f, width);
    put_u16(f, height);
    put_bytes(f, {24, 0});
    // For the run-length type, 0x7F heads a raw packet of 128 pixels. At three bytes each that
    // asks for 384 bytes, more than the 300 present.
    f.resize(f.size() + 300, 0x7F);
    return f;
}

Bytes jpeg_claiming(unsigned width, unsigned height) {
    Bytes samples(16 * 16, 128);
    Bytes f = write_jpeg(16, 16, 1, samples, 90, false);
    for (std::size_t i = 0; i + 9 < f.size(); ++i) {
        // Finds the baseline frame header, FF C0. After the marker come two length bytes and one
        // precision byte, then height and width, big-endian and in that order. The bound i + 9
        // keeps the last byte written, i + 8, inside the file.
        if (f[i] == 0xFF && f[i + 1] == 0xC0) {
            f[i + 5] = static_cast<std::uint8_t>(height >> 8);
            f[i + 6] = static_cast<std::uint8_t>(height);
            f[i + 7] = static_cast<std::uint8_t>(width >> 8);
            f[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return f;
}

TEST(ImageLimits, AbsurdDimensionsGiveTheNullObject) {
    // Some rows claim sizes that are absurd in themselves, others plausible sizes with hardly any
    // data: 4000x4000 at 24 bits needs 48,000,000 bytes. A negative BMP height means rows stored
    // top to bottom, and INT32_MIN has no positive counterpart in 32 bits.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"png 2^20 wide", png_claiming(1u << 20, 2)},
        {"png at the limits, little data", png_claiming(16384, 4096)},
        {"png 0 high", png_claiming(2, 0)},
        {"bmp 2^31-1 wide", bmp_claiming(0x7FFFFFFF, 1)},
        {"bmp most negative height", bmp_claiming(1, INT32_MIN)},
        {"bmp 20000 wide", bmp_claiming(20000, 1)},
        {"bmp 4000x4000, little data", bmp_claiming(4000, 4000)},
        {"bmp rle 0 wide", bmp_rle_claiming(0, 5)},
        {"bmp rle runs out of data", bmp_rle_claiming(64, 64)},
        {"tga 65535x65535", tga_claiming(65535, 65535, 2)},
        {"tga 4000x4000 raw, little data", tga_claiming(4000, 4000, 2)},
        {"tga 8000x8000 rle, little data", tga_claiming(8000, 8000, 10)},
        {"jpeg 65000x65000", jpeg_claiming(65000, 65000)},
        {"jpeg 10000x10000 from a few bytes", jpeg_claiming(10000, 10000)},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.file), NullObject) << c.name;
}

}  // namespace
