// JPEG pictures over libjpeg-turbo, decoded straight to RGBA.
//
// libjpeg reports errors by calling error_exit, which here longjmps back. As
// with PNG, the functions that set the jump point (read_header, read_pixels)
// hold only plain values; the buffers live in their caller.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jpeglib.h>  // needs size_t and FILE declared first

#include "images/image.h"
#include "images/pixel_limits.h"
#include "runtime/unit.h"

namespace {

constexpr Int max_jpeg_bytes = 256 << 20;
// Even a flat picture costs at least a bit per 8x8 block in Huffman coding;
// 4096 pixels per byte leaves room for arithmetic coding too.
constexpr std::int64_t max_jpeg_expansion = 4096;
// Progressive files can hold any number of scans; a few hundred is far more
// than any encoder writes, and a cap keeps hostile files from taking minutes.
constexpr int max_jpeg_scans = 500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool damaged;  // libjpeg warned about corrupt or missing data
};

void fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

void note_message(j_common_ptr cinfo, int level) {
    if (level < 0) reinterpret_cast<ErrorManager*>(cinfo->err)->damaged = true;
}

void limit_scans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > max_jpeg_scans) fail(cinfo);
}

// Fails only when memory runs out.
bool create(jpeg_decompress_struct* cinfo, ErrorManager* errors) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    return true;
}

bool read_header(jpeg_decompress_struct* cinfo, ErrorManager* errors) {
    if (setjmp(errors->jump)) return false;
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    // libjpeg converts only grey and YCbCr/RGB to RGBA.
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) return false;
    cinfo->out_color_space = JCS_EXT_RGBA;
    return true;
}

bool read_pixels(jpeg_decompress_struct* cinfo, ErrorManager* errors, JSAMPARRAY rows) {
    if (setjmp(errors->jump)) return false;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
        cinfo->output_components != 4)
        return false;
    while (cinfo->output_scanline < cinfo->output_height) {
        if (jpeg_read_scanlines(cinfo, rows + cinfo->output_scanline, cinfo->output_height - cinfo->output_scanline) ==
            0)
            return false;
    }
    jpeg_finish_decompress(cinfo);
    return !errors->damaged;
}

bool load_jpeg(Stream* stream, Pixmap& out) {
    std::uint8_t magic[3];
    const Int start = stream->position();
    if (stream->read(magic, 3) != 3 || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF) return false;
    stream->seek(start);
    std::vector<std::uint8_t> bytes;
    if (!read_all(stream, bytes, max_jpeg_bytes)) return false;

    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = fail;
    errors.base.emit_message = note_message;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = limit_scans;
    if (!create(&cinfo, &errors)) return false;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));

    bool ok = read_header(&cinfo, &errors) && fits_image_limits(cinfo.image_width, cinfo.image_height) &&
              bytes_can_hold(std::int64_t{cinfo.image_width} * cinfo.image_height,
                             static_cast<std::int64_t>(bytes.size()), max_jpeg_expansion);
    if (ok) {
        const std::size_t width = cinfo.image_width, height = cinfo.image_height;
        out.width = static_cast<Int>(width);
        out.height = static_cast<Int>(height);
        std::vector<JSAMPROW> rows;
        try {
            out.rgba.resize(width * height * 4);
            rows.resize(height);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        for (std::size_t y = 0; ok && y < height; ++y) rows[y] = &out.rgba[y * width * 4];
        ok = ok && read_pixels(&cinfo, &errors, rows.data());
    }
    jpeg_destroy_decompress(&cinfo);
    if (!ok) out = Pixmap{};
    return ok;
}

}  // namespace

Int unit_init_jpeg_loader() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_image_base();
    unit_init_stream_protocols();
    register_image_loader(load_jpeg);
    return 0;
}
