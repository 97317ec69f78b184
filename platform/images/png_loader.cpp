// PNG pictures over libpng, always decoded to 8-bit RGBA.
//
// libpng reports errors by longjmp. The two functions that call into libpng
// under setjmp (read_header, read_pixels) hold only plain values, so nothing
// with a destructor is ever jumped over; the vectors live in the caller.
#include <png.h>

#include <csetjmp>
#include <new>

#include "images/image.h"
#include "images/pixel_limits.h"
#include "runtime/unit.h"

namespace {

// Deflate expands at most about 1032:1; with filter bytes and the widening to
// RGBA of 1-bit data that is the most pixels a PNG of n bytes can describe.
constexpr std::int64_t max_png_expansion = 1032 * 32;

void read_from_stream(png_structp png, png_bytep data, png_size_t length) {
    auto* stream = static_cast<Stream*>(png_get_io_ptr(png));
    if (static_cast<png_size_t>(stream->read(data, static_cast<Int>(length))) != length) png_error(png, "truncated");
}

void fail(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void ignore_warning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width;
    png_uint_32 height;
    bool has_alpha;
};

bool read_header(png_structp png, png_infop info, Header* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    int bit_depth = 0, colour_type = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
    header->has_alpha = (colour_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);

    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    if (!(colour_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!header->has_alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == static_cast<png_size_t>(header->width) * 4;
}

bool read_pixels(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);  // up to IEND, so a cut-off file is refused
    return true;
}

bool load_png(Stream* stream, Pixmap& out) {
    png_byte signature[8];
    if (stream->read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, stream, read_from_stream);
    png_set_user_limits(png, max_image_dimension, max_image_dimension);

    Header header{};
    bool ok = read_header(png, info, &header) && fits_image_limits(header.width, header.height) &&
              bytes_can_hold(std::int64_t{header.width} * header.height, bytes_left(stream), max_png_expansion);
    if (ok) {
        out.width = static_cast<Int>(header.width);
        out.height = static_cast<Int>(header.height);
        out.has_alpha = header.has_alpha;
        std::vector<png_bytep> rows;
        try {
            out.rgba.resize(std::size_t{header.width} * header.height * 4);
            rows.resize(header.height);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        for (png_uint_32 y = 0; ok && y < header.height; ++y) rows[y] = &out.rgba[std::size_t{y} * header.width * 4];
        ok = ok && read_pixels(png, info, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) out = Pixmap{};
    return ok;
}

}  // namespace

Int unit_init_png_loader() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_image_base();
    unit_init_stream_protocols();
    register_image_loader(load_png);
    return 0;
}
