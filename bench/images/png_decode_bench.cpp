// PNG decoding at the sizes the show uses: a 32x32 interlaced RGBA sprite and
// a 640x322 picture (8-colour palette, and RGBA for comparison).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "images/image.h"
#include "picture_writers.h"
#include "streams/stream.h"

namespace {

// A shaded ball with a soft edge, like a sprite.
Bytes sphere_rgba(int size) {
    Bytes rgba;
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pixel centres are scaled so that the ball has radius 1: at size 32, x = 0 gives dx =
            // (0.5 - 16) / 16, about -0.97.
            const double dx = (x + 0.5 - r) / r, dy = (y + 0.5 - r) / r, d = std::sqrt(dx * dx + dy * dy);
            // Brightest up and to the left of the centre; the clamp at 0 keeps shade within 60 to
            // 255.
            const double light = std::max(0.0, 1.0 - std::hypot(dx + 0.35, dy + 0.35));
            const unsigned shade = static_cast<unsigned>(60 + 195 * light);
            // The edge fades over the outer tenth of the radius: d = 0.95 gives alpha 127, and d
            // of 1 or more gives 0.
            const unsigned alpha = d >= 1.0 ? 0 : d > 0.9 ? static_cast<unsigned>((1.0 - d) * 10 * 255) : 255;
            put_bytes(rgba, {shade, shade / 2, 255 - shade / 3, alpha});
        }
    return rgba;
}

Bytes palette_picture(int width, int height) {
    PngSpec spec{width, height, PNG_COLOR_TYPE_PALETTE, 8, false, {}, {}, {}};
    // The last entry, i = 7, is 224, 45, 119, so every component fits in a byte.
    for (unsigned i = 0; i < 8; ++i) put_bytes(spec.palette, {i * 32, 255 - i * 30, i * 17});
    // Blocks of 24 by 18 pixels are mixed with a curved term: x = 100, y = 50 gives 4 + 2 + 7 =
    // 13, so index 5.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put_u8(spec.samples, ((x / 24) + (y / 18) + (x * y / 700)) % 8);
    return write_png(spec);
}

void decode_loop(benchmark::State& state, const Bytes& file) {
    unit_init_png_loader();
    // Taken before the loop, so the flush in each pass goes back to here and streams and images do
    // not pile up over the iterations.
    const Int mark = pending_mark();
    for (auto _ : state) {
        Image* image = load_image_from_stream(new MemoryStream(file.data(), static_cast<Int>(file.size())), 0);
        if (!image) {
            state.SkipWithError("the picture did not decode");
            break;
        }
        benchmark::DoNotOptimize(image->pixels.data());
        flush_pending(mark);
    }
    // Throughput counts the bytes of the encoded file, not the decoded pixels.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_DecodePng32x32InterlacedRgba(benchmark::State& state) {
    // Static because the library may call this function several times to settle the iteration
    // count; the picture is encoded only once.
    static const Bytes file = write_rgba_png(32, 32, sphere_rgba(32), true);
    decode_loop(state, file);
}
BENCHMARK(BM_DecodePng32x32InterlacedRgba);

void BM_DecodePng640x322Palette(benchmark::State& state) {
    static const Bytes file = palette_picture(640, 322);
    decode_loop(state, file);
}
BENCHMARK(BM_DecodePng640x322Palette);

void BM_DecodePng640x322Rgba(benchmark::State& state) {
    static const Bytes file = write_rgba_png(640, 322, pattern_rgba(640, 322, true), false);
    decode_loop(state, file);
}
BENCHMARK(BM_DecodePng640x322Rgba);

// libpng's own simplified reader on the same files, for scale.
void reference_loop(benchmark::State& state, const Bytes& file) {
    Bytes rgba;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Set between the two calls: the first fills in the file's own format, and PNG_IMAGE_SIZE
        // depends on this field. At 4 bytes a pixel, 640x322 needs 824320 bytes.
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
        benchmark::DoNotOptimize(rgba.data());
    }
}

void BM_LibpngReference32x32InterlacedRgba(benchmark::State& state) {
    reference_loop(state, write_rgba_png(32, 32, sphere_rgba(32), true));
}
BENCHMARK(BM_LibpngReference32x32InterlacedRgba);

void BM_LibpngReference640x322Rgba(benchmark::State& state) {
    reference_loop(state, write_rgba_png(640, 322, pattern_rgba(640, 322, true), false));
}
BENCHMARK(BM_LibpngReference640x322Rgba);

// The show's own pictures, when they are there.
void BM_DecodeShowPicture(benchmark::State& state, const char* name) {
    std::ifstream in(std::string(MEDIA_DIR) + "/" + name, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be opened also reads as empty, so a missing picture skips the benchmark.
    if (file.empty()) {
        state.SkipWithError("not in demo/media yet");
        return;
    }
    decode_loop(state, file);
}
BENCHMARK_CAPTURE(BM_DecodeShowPicture, sphere, "sphere.png");
BENCHMARK_CAPTURE(BM_DecodeShowPicture, apple, "apple.png");
BENCHMARK_CAPTURE(BM_DecodeShowPicture, background, "Jyk_style5a_2x.png");

}  // namespace

BENCHMARK_MAIN();
