// Loading the show's font: 224 glyphs rendered at 200 pixels (the scroller)
// and at 40 pixels (the farewell), from the bytes in memory as in the show.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/image_font.h"
#include "streams/embedded.h"

namespace {

bool register_show_font() {
    // Static, so the file is read once although each benchmark size calls this, and the pointer
    // registered below stays valid until exit.
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream in(std::string(MEDIA_DIR) + "/alex.ttf", std::ios::binary);
        return std::vector<unsigned char>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    // A file that cannot be opened also ends up here, as an empty vector.
    if (bytes.empty()) return false;
    unit_init_freetype_font();
    register_embedded_file("alex.ttf"_s, bytes.data(), static_cast<Int>(bytes.size()));
    return true;
}

void BM_LoadShowFont(benchmark::State& state) {
    if (!register_show_font()) {
        state.SkipWithError("demo/media/alex.ttf is not there yet");
        return;
    }
    const Int size = static_cast<Int>(state.range(0));
    const Int mark = pending_mark();
    std::size_t pixel_bytes = 0;
    for (auto _ : state) {
        ImageFont* font = load_image_font("incbin::alex.ttf"_s, size, smooth_font);
        if (!font) {
            state.SkipWithError("the font did not load");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        // Reset on each pass, so the counter gives the bytes of one load, not a sum over
        // iterations; glyphs without an image add 0.
        pixel_bytes = 0;
        for (const Glyph& g : font->glyphs) pixel_bytes += g.image ? g.image->pixels.size() : 0;
        // Runs after the glyphs are read and inside the loop, so its cost is part of the measured
        // time.
        flush_pending(mark);
    }
    state.counters["glyph_pixel_bytes"] = static_cast<double>(pixel_bytes);
}
BENCHMARK(BM_LoadShowFont)->Arg(200)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
