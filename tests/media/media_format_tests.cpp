// The demo's media files, opened by FreeType, libpng and libvorbisfile as the show
// opens them: a file that a generator broke fails here before the show runs.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string media_path(const char* name) { return std::string(MEDIA_DIR) + "/" + name; }

// --- alex.ttf --------------------------------------------------------------

const char* const kShowTexts[] = {
    " Tarvo77/Brinnacle presents 'Orvalline' for Brazenfall 2005...",
    "T-0123456789",
    "Support the Macintosh demo scene",
    "Visit www.xxxx.xxx",
    "I ran out of time !",
    "Bye !",
};

// One open face serves all tests of the suite. The chosen charmap and pixel size are state of that
// face and carry over from test to test, so a test that looks up characters selects its charmap
// first.
class FontFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(FT_Init_FreeType(&library_), 0);
        ASSERT_EQ(FT_New_Face(library_, media_path("alex.ttf").c_str(), 0, &face_), 0) << "FreeType cannot open alex.ttf";
    }
    static void TearDownTestSuite() {
        // The face belongs to the library and goes first. The null checks cover a setup that
        // stopped halfway.
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
        face_ = nullptr;
        library_ = nullptr;
    }
    // Ends the test here if the suite setup left no face, because the test bodies use it without
    // checking.
    void SetUp() override { ASSERT_NE(face_, nullptr); }

    static bool select_charmap(FT_UShort platform, FT_UShort encoding) {
        for (int i = 0; i < face_->num_charmaps; ++i) {
            FT_CharMap map = face_->charmaps[i];
            // False can mean that no charmap has these ids or that FreeType would not activate the
            // one found.
            if (map->platform_id == platform && map->encoding_id == encoding) return FT_Set_Charmap(face_, map) == 0;
        }
        return false;
    }

    static inline FT_Library library_ = nullptr;
    static inline FT_Face face_ = nullptr;
};

TEST_F(FontFile, HasTheDesignedGlyphCountAndEm) {
    EXPECT_EQ(face_->num_glyphs, 102);
    EXPECT_EQ(face_->units_per_EM, 700);
    EXPECT_TRUE(FT_IS_SFNT(face_));
    EXPECT_TRUE(FT_IS_SCALABLE(face_));
}

TEST_F(FontFile, MapsEveryPrintableAsciiAndShowCharacterInBothCharmaps) {
    struct Charmap {
        const char* name;
        FT_UShort platform, encoding;
    };
    const Charmap charmaps[] = {{"Mac Roman", 1, 0}, {"Unicode (Windows)", 3, 1}};
    for (const Charmap& map : charmaps) {
        SCOPED_TRACE(map.name);
        ASSERT_TRUE(select_charmap(map.platform, map.encoding)) << "no " << map.name << " charmap";
        // FreeType returns glyph index 0 for a character the charmap lacks, so anything else
        // counts as mapped.
        for (FT_ULong c = 32; c <= 126; ++c) EXPECT_NE(FT_Get_Char_Index(face_, c), 0u) << "character " << c;
        for (const char* text : kShowTexts)
            for (const char* p = text; *p; ++p)
                EXPECT_NE(FT_Get_Char_Index(face_, static_cast<unsigned char>(*p)), 0u) << *p;
    }
    // Mac Roman and Unicode put e-acute at different codes; both must reach the same glyph
    ASSERT_TRUE(select_charmap(1, 0));
    // The lookup uses whichever charmap is active, so this index has to be fetched before the
    // switch to Unicode.
    const FT_UInt mac_eacute = FT_Get_Char_Index(face_, 0x8E);
    ASSERT_TRUE(select_charmap(3, 1));
    EXPECT_NE(mac_eacute, 0u);
    EXPECT_EQ(FT_Get_Char_Index(face_, 0xE9), mac_eacute);
}

TEST_F(FontFile, CapitalsAreAbout140PixelsHighAt200PixelsPerEm) {
    ASSERT_TRUE(select_charmap(3, 1));
    // A width of 0 means the same as the height, giving 200 pixels per em. With 700 units per em,
    // the expected 143 pixels stand for capitals of about 500 units: 500 * 200 / 700 = 142.9.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 200), 0);
    for (char c : std::string("HTEB")) {
        SCOPED_TRACE(c);
        ASSERT_EQ(FT_Load_Char(face_, static_cast<FT_ULong>(c), FT_LOAD_RENDER), 0);
        EXPECT_NEAR(static_cast<int>(face_->glyph->bitmap.rows), 143, 6);
        // bitmap_top is the distance from the baseline to the top row. When it agrees with the
        // number of rows, the letter ends at the baseline.
        EXPECT_NEAR(face_->glyph->bitmap_top, 143, 6) << "capitals must sit on the baseline";
    }
    // the line must hold capitals and descenders so the show's text is not clipped
    EXPECT_GE(face_->size->metrics.ascender >> 6, 150);
    // These metrics are in 1/64 pixel, and the shift turns them into whole pixels. The descender
    // is negative below the baseline, so a lower value means more room.
    EXPECT_LE(face_->size->metrics.descender >> 6, -40);
}

TEST_F(FontFile, SpaceIsEmptyAndEveryVisibleCharacterHasACorrectlyWoundOutline) {
    ASSERT_TRUE(select_charmap(3, 1));
    // Without scaling, outline and advance are in font units, so the checks depend neither on
    // rounding nor on the pixel size an earlier test set. The space has no contour but must still
    // move the pen.
    ASSERT_EQ(FT_Load_Char(face_, ' ', FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face_->glyph->outline.n_contours, 0);
    EXPECT_GT(face_->glyph->advance.x, 0);
    for (FT_ULong c = 33; c <= 126; ++c) {
        SCOPED_TRACE(static_cast<char>(c));
        ASSERT_EQ(FT_Load_Char(face_, c, FT_LOAD_NO_SCALE), 0);
        const FT_Outline& outline = face_->glyph->outline;
        EXPECT_GT(outline.n_contours, 0);
        // FreeType fills TrueType outlines clockwise; the other way round shows up as holes
        EXPECT_EQ(FT_Outline_Get_Orientation(const_cast<FT_Outline*>(&outline)), FT_ORIENTATION_TRUETYPE);
        FT_BBox box;
        // The control box encloses the curve's control points as well, so it is at least as large
        // as the ink. If it lies between the origin and the advance, the ink does too.
        FT_Outline_Get_CBox(&outline, &box);
        EXPECT_GE(box.xMin, 0) << "ink left of the origin";
        EXPECT_LE(box.xMax, face_->glyph->advance.x) << "ink past the advance";
    }
}

// --- PNG pictures ------------------------------------------------------------

struct PngFile {
    // These describe the picture as stored in the file, before the conversion to RGBA.
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    int palette_size = 0;
    std::vector<png_byte> rgba; // decoded to 8-bit RGBA, rows top to bottom
};

// Reads the header and decodes every pixel, so damaged data fails as well.
std::optional<PngFile> read_png(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    PngFile png;
    std::vector<png_bytep> rows;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    // From here on a libpng error jumps back to this line. The branch releases the reader and the
    // file, and the caller gets the message with an empty result.
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        std::fclose(file);
        error = "libpng failed to decode " + path;
        return std::nullopt;
    }
    png_init_io(reader, file);
    png_read_info(reader, info);
    // Header and palette are read before the conversions are set up, because png_read_update_info
    // changes the info to describe the converted rows.
    png_get_IHDR(reader, info, &png.width, &png.height, &png.bit_depth, &png.colour_type, &png.interlace, nullptr,
                 nullptr);
    png_colorp palette = nullptr;
    // A zero return means there is no palette, which the result records as size 0.
    if (png_get_PLTE(reader, info, &palette, &png.palette_size) == 0) png.palette_size = 0;

    // Together these bring any input to four bytes per pixel: palettes, low depths and tRNS are
    // expanded, 16 bits cut to 8, grey spread over three channels, and alpha 255 added where there
    // is none. The buffer size and row pointers below depend on that.
    png_set_expand(reader);
    png_set_strip_16(reader);
    png_set_gray_to_rgb(reader);
    png_set_add_alpha(reader, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(reader);
    png_read_update_info(reader, info);
    png.rgba.resize(static_cast<std::size_t>(png.width) * png.height * 4);
    rows.resize(png.height);
    for (png_uint_32 y = 0; y < png.height; ++y) rows[y] = &png.rgba[static_cast<std::size_t>(y) * png.width * 4];
    png_read_image(reader, rows.data());
    // Reads on to the end of the file, so damage after the last pixel row is noticed as well.
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    std::fclose(file);
    return png;
}

struct PictureCase {
    const char* file;
    png_uint_32 width, height;
    int colour_type, bit_depth, interlace, palette_size;
    bool sprite; // drawn over the show: transparent ground, soft edge, shape in the red channel
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.file; }

class Picture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Picture, HeaderIsWhatTheShowExpectsAndEveryPixelDecodes) {
    const PictureCase& want = GetParam();
    std::string error;
    const std::optional<PngFile> png = read_png(media_path(want.file), error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width, want.width);
    EXPECT_EQ(png->height, want.height);
    EXPECT_EQ(png->colour_type, want.colour_type);
    EXPECT_EQ(png->bit_depth, want.bit_depth);
    EXPECT_EQ(png->interlace, want.interlace);
    EXPECT_EQ(png->palette_size, want.palette_size);
}

// Pictures the show draws tinted over its screens.
class Sprite : public Picture {};

TEST_P(Sprite, HasATransparentGroundASoftEdgeAndItsShapeInRed) {
    const PictureCase& want = GetParam();
    std::string error;
    const std::optional<PngFile> png = read_png(media_path(want.file), error);
    ASSERT_TRUE(png) << error;
    const auto pixel = [&](png_uint_32 x, png_uint_32 y) { return &png->rgba[(y * png->width + x) * 4]; };
    // These are the last column and row, not the size, which is why the loops below run with <=.
    const png_uint_32 w = png->width - 1, h = png->height - 1;
    for (const png_byte* corner : {pixel(0, 0), pixel(w, 0), pixel(0, h), pixel(w, h)}) EXPECT_EQ(corner[3], 0);
    // The red limits start crossed over, so the first opaque pixel sets both. Without any opaque
    // pixel the difference is -255 and the last check fails.
    int soft = 0, opaque = 0, red_min = 255, red_max = 0;
    for (png_uint_32 y = 0; y <= h; ++y) {
        for (png_uint_32 x = 0; x <= w; ++x) {
            const png_byte* p = pixel(x, y);
            if (p[3] > 0 && p[3] < 255) ++soft;
            if (p[3] == 255) {
                ++opaque;
                red_min = std::min<int>(red_min, p[0]);
                red_max = std::max<int>(red_max, p[0]);
            }
        }
    }
    // For the 32x32 sphere this asks for more than 341 opaque pixels, and the next line for more
    // than 32 partly transparent ones.
    EXPECT_GT(opaque, static_cast<int>(png->width * png->height / 3)) << "the shape fills too little";
    EXPECT_GT(soft, static_cast<int>(png->width + png->height) / 2) << "edge is not anti-aliased";
    // the show tints by a colour, so shading must survive in the red channel alone
    EXPECT_GT(red_max - red_min, 100);
}

// The sprite flag also selects rows for the second suite. The palette size is 0 for pictures that
// are stored without a palette.
const PictureCase kPictures[] = {
    {"sphere.png", 32, 32, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7, 0, true},
    {"apple.png", 46, 57, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, 0, true},
    {"Jyk_style5a_2x.png", 640, 322, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, 8, false},
};

std::vector<PictureCase> sprites() {
    std::vector<PictureCase> out;
    // Keeps the rows flagged as sprites, so the palette picture is not tested for a transparent
    // ground.
    std::copy_if(std::begin(kPictures), std::end(kPictures), std::back_inserter(out), [](const PictureCase& c) { return c.sprite; });
    return out;
}

std::string picture_name(const ::testing::TestParamInfo<PictureCase>& info) {
    std::string name = info.param.file;
    // Test names may hold only letters, digits and underscores, so sphere.png becomes sphere_png.
    // The cast matters because isalnum is undefined for negative char values.
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Media, Picture, ::testing::ValuesIn(kPictures), picture_name);
INSTANTIATE_TEST_SUITE_P(Media, Sprite, ::testing::ValuesIn(sprites()), picture_name);

// --- turbogirl.ogg -----------------------------------------------------------

class MusicFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ov_fopen(media_path("turbogirl.ogg").c_str(), &file_), 0) << "not Ogg Vorbis";
        // TearDown also runs after a failed SetUp. The flag makes it clear only a file that was
        // really opened.
        opened_ = true;
    }
    void TearDown() override {
        if (opened_) ov_clear(&file_);
    }
    OggVorbis_File file_{};
    bool opened_ = false;
};

TEST_F(MusicFile, IsOneStereoStreamOfTheExactLengthAndBitrate) {
    EXPECT_EQ(ov_streams(&file_), 1);
    const vorbis_info* info = ov_info(&file_, -1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->rate, 44100);
    EXPECT_EQ(info->bitrate_nominal, 112000);
    // The -1 asks for the total over the whole file. The count is in samples per channel, so
    // 7166544 at 44100 Hz is about 162.5 seconds.
    EXPECT_EQ(ov_pcm_total(&file_, -1), 7166544);
}

TEST_F(MusicFile, DecodesToTheFullLengthLoudButNeverClipped) {
    char buffer[16384];
    int section = 0;
    long bytes;
    long long frames = 0, clipped = 0;
    int peak = 0;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, which the cast below
    // reads directly on a little-endian machine. The result is a byte count, 0 at the end and
    // negative on an error, so the loop ends in both cases.
    while ((bytes = ov_read(&file_, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        const short* samples = reinterpret_cast<const short*>(buffer);
        for (long i = 0; i < bytes / 2; ++i) {
            // The sample is widened to int before the minus sign, so -32768 becomes 32768 without
            // overflow.
            peak = std::max(peak, samples[i] < 0 ? -samples[i] : static_cast<int>(samples[i]));
            clipped += samples[i] == 32767 || samples[i] == -32768;
        }
        // A stereo frame takes two samples of two bytes: 4096 bytes hold 2048 samples but 1024
        // frames.
        frames += bytes / 4;
    }
    // Tells a normal end from a decode error, which would also have left the loop. The totals
    // below mean something only after a full read.
    ASSERT_EQ(bytes, 0) << "decode error " << bytes;
    EXPECT_EQ(frames, 7166544);
    EXPECT_EQ(clipped, 0);
    EXPECT_GE(peak, 8192) << "a quarter of full scale at least";
}

} // namespace
