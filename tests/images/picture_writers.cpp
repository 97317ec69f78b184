/*
 * Builds picture files in memory, so that the tests can choose their exact form. The PNG and JPEG
 * writers share one shape: the public function creates the library's objects, an inner function
 * does the encoding behind a setjmp, and the public function then destroys the objects whichever
 * way that ended. A failed encoding comes back as an empty buffer. The put functions append single
 * values for formats that are assembled by hand.
 */
#include "picture_writers.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace {

// libpng calls this for each piece of output. The io pointer is the buffer that write_png_into
// passed to png_set_write_fn.
void append_png(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

int channels_of(int colour_type) {
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette
    }
}

bool write_png_into(const PngSpec& spec, png_structp png, png_infop info, Bytes* out, png_bytepp rows) {
    // An error in a later libpng call jumps back to this line. The sample copy, the row table and
    // the output belong to the caller's frame, so the jump leaves them for write_png to clean up.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, append_png, flush_nothing);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (spec.colour_type == PNG_COLOR_TYPE_PALETTE) {
        const int count = static_cast<int>(spec.palette.size() / 3);
        for (int i = 0; i < count; ++i) palette[i] = {spec.palette[i * 3], spec.palette[i * 3 + 1], spec.palette[i * 3 + 2]};
        png_set_PLTE(png, info, palette, count);
    }
    png_color_16 key{};
    if (!spec.transparency.empty()) {
        if (spec.colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
        } else {
            const auto& t = spec.transparency;
            // Joins two bytes, high byte first: 0x01, 0x02 gives 258. A grey key uses one such
            // value and an RGB key three.
            auto at = [&](std::size_t i) { return static_cast<png_uint_16>(t[i * 2] << 8 | t[i * 2 + 1]); };
            if (spec.colour_type == PNG_COLOR_TYPE_GRAY) key.gray = at(0);
            else key = {0, at(0), at(1), at(2), 0};
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    // Writes the chunks that come before the pixels, so palette and transparency must be set by
    // now.
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

Bytes write_png(const PngSpec& spec) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Rounds a row up to whole bytes: nine 1-bit pixels give (9 + 7) / 8 = 2.
    const std::size_t row_bytes =
        (static_cast<std::size_t>(spec.width) * channels_of(spec.colour_type) * spec.bit_depth + 7) / 8;
    // libpng takes non-const row pointers and the spec is const, so the rows point into a copy.
    Bytes samples = spec.samples;
    std::vector<png_bytep> rows(static_cast<std::size_t>(spec.height));
    for (int y = 0; y < spec.height; ++y) rows[y] = samples.data() + y * row_bytes;
    Bytes out;
    // The size is compared first, because the row pointers assume height * row_bytes samples and a
    // shorter buffer would be read past its end.
    const bool ok = samples.size() == row_bytes * spec.height && write_png_into(spec, png, info, &out, rows.data());
    png_destroy_write_struct(&png, &info);
    return ok ? out : Bytes{};
}

Bytes write_rgba_png(int width, int height, const Bytes& rgba, bool interlaced) {
    return write_png({width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, interlaced, rgba, {}, {}});
}

namespace {

// The base must stay the first member: libjpeg knows only its address, and jpeg_fail casts that
// back to the whole struct.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// The library's default handler ends the program. This one returns control to compress, which
// reports false.
void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

bool compress(jpeg_compress_struct* cinfo, JpegErrors* errors, int components, const Bytes* samples,
              int quality, bool progressive) {
    if (setjmp(errors->jump)) return false;
    cinfo->input_components = components;
    // jpeg_set_defaults derives its settings from the input colour space, so this has to come
    // before it.
    cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(cinfo->image_width) * components;
    // libjpeg advances next_scanline itself as rows are written, which also moves the source
    // pointer on.
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples->data() + cinfo->next_scanline * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

Bytes write_jpeg(int width, int height, int components, const Bytes& samples, int quality, bool progressive) {
    jpeg_compress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    // Has to follow jpeg_std_error, which fills in the default handlers and would overwrite this
    // one.
    errors.base.error_exit = jpeg_fail;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    const bool ok = compress(&cinfo, &errors, components, &samples, quality, progressive);
    jpeg_destroy_compress(&cinfo);
    Bytes out;
    // The memory destination allocated this buffer and destroying the compressor does not release
    // it, so it is copied here and then freed.
    if (ok) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

void put_u8(Bytes& out, unsigned value) { out.push_back(static_cast<std::uint8_t>(value)); }
void put_u16(Bytes& out, unsigned value) {
    put_u8(out, value & 0xFF);
    put_u8(out, value >> 8 & 0xFF);
}
void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    // The low half goes first, so 0x11223344 is stored as 44 33 22 11.
    put_u16(out, value >> 16);
}
void put_bytes(Bytes& out, std::initializer_list<unsigned> bytes) {
    for (unsigned b : bytes) put_u8(out, b);
}

Bytes pattern_rgba(int width, int height, bool varying_alpha) {
    Bytes rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Values wrap at 256. Pixel (0,0) is (0, 7, 100) and pixel (1,1) is (48, 60, 103);
            // with varying alpha they have alpha 5 and 105.
            put_bytes(rgba, {static_cast<unsigned>(x * 37 + y * 11) & 0xFF, static_cast<unsigned>(y * 53 + 7) & 0xFF,
                             static_cast<unsigned>(x * y * 3 + 100) & 0xFF,
                             varying_alpha ? static_cast<unsigned>(x * 29 + y * 71 + 5) & 0xFF : 255u});
        }
    }
    return rgba;
}
