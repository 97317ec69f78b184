// What one frame of the show costs on the display in DISPLAY (Mesa's software
// OpenGL under Xvfb in the test set-up) at 800x600x16: drawing plus glFinish,
// without the pacing's sleep. Each result is also given as a share of the
// 16.7 ms frame period ("of_frame"); 0.25 or less leaves room to spare.
//
//     DISPLAY=:99 LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=x11 build/bench/graphics/graphics_bench
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "fonts/image_font.h"
#include "graphics/graphics.h"
#include "runtime/unit.h"
#include "streams/stream.h"
#include "system/system.h"

namespace {

constexpr double frame_period_ms = 1000.0 / 60.0;

bool display_ready() {
    static const bool ready = [] {
        if (!std::getenv("DISPLAY")) return false;
        runtime_unit_init();
        unit_init_gl_2d();
        unit_init_png_loader();
        unit_init_freetype_font();
        open_display(800, 600, 16, 0);  // unpaced: the sleep is not measured
        return draw_driver()->display_open();
    }();
    return ready;
}

// A 32x32 shaded ball with an anti-aliased rim, like the show's sphere.
Image* ball() {
    Pixmap pixmap{32, 32, true, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double dx = x + 0.5 - 16, dy = y + 0.5 - 16, r = std::sqrt(dx * dx + dy * dy);
            const auto shade = static_cast<std::uint8_t>(255 - std::min(200.0, r * 12));
            const auto alpha = static_cast<std::uint8_t>(std::clamp((16.0 - r) * 255.0, 0.0, 255.0));
            pixmap.rgba.insert(pixmap.rgba.end(), {shade, shade, shade, alpha});
        }
    }
    return new Image(std::move(pixmap), masked_image | filtered_image);
}

// The 200-pixel TrueType font of the show; a hand-made one of 110x200 glyphs
// when the font cannot be loaded.
ImageFont* big_font() {
    if (ImageFont* font = load_image_font(string_from_cstring(MEDIA_DIR "/alex.ttf"), 200, smooth_font)) return font;
    auto* font = new ImageFont();
    font->size = 200;
    font->ascender = 160;
    font->height = 200;
    font->glyphs.resize(224);
    Pixmap pixmap{110, 200, true, std::vector<std::uint8_t>(110 * 200 * 4, 255)};
    Image* glyph = new Image(std::move(pixmap), filtered_image);
    for (Glyph& g : font->glyphs) {
        g.image = glyph;
        g.advance = 110;
    }
    font->glyphs[0].image = NullObject;
    return font;
}

// Runs `frame` per iteration, timing it up to the end of glFinish.
template <class Frame>
void measure_frames(benchmark::State& state, Frame&& frame) {
    if (!display_ready()) {
        state.SkipWithError("no X server (DISPLAY is not set)");
        return;
    }
    frame(0);  // textures made before the clock runs, as in the show
    glFinish();
    double total_ms = 0;
    Int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame(++n);
        glFinish();
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        total_ms += ms;
        state.SetIterationTime(ms / 1000.0);
        // Present outside the measurement so the back buffer does not pile up.
        flip_display();
    }
    state.counters["ms_per_frame"] = total_ms / static_cast<double>(state.iterations());
    state.counters["of_frame"] = total_ms / static_cast<double>(state.iterations()) / frame_period_ms;
}

void BM_SphereFrame(benchmark::State& state) {
    Ref<Image> sphere = display_ready() ? ball() : nullptr;
    if (sphere) centre_image_handle(sphere);
    String* countdown = "1999"_s;
    measure_frames(state, [&](Int n) {
        clear_screen();
        set_draw_colour(255, 255, 255);
        for (int i = 0; i < 64; ++i) {
            const double ax = (10 * i + n) % 360, ay = (3 * i + 2 * n) % 360;
            draw_image(sphere, static_cast<Float>(400 + 300 * sin_degrees(ax)), static_cast<Float>(300 + 200 * sin_degrees(ay)), 0);
        }
        set_draw_colour(255, 0, 0);
        draw_text("T-"_s, 10, 10);
        draw_text(countdown, 26, 10);
    });
}
BENCHMARK(BM_SphereFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScrollerFrame(benchmark::State& state) {
    Ref<ImageFont> font = display_ready() ? big_font() : nullptr;
    Ref<String> line = string_from_cstring(" Tarvo77/Brinnacle presents 'Orvalline' for Brazenfall 2005...");
    Float width = 0;
    if (font) {
        width = layout_text(*font, line, 0, 0, [](const Glyph&, Float, Float) {});
        state.SetLabel("line " + std::to_string(static_cast<int>(width)) + " px wide");
    }
    measure_frames(state, [&](Int n) {
        clear_screen();
        set_image_font(font);
        set_draw_colour(0, 160, 0);
        // Every place along the scroll, 8 pixels a frame.
        const Float x = 640.0f - static_cast<Float>((n * 8) % static_cast<Int>(width + 640));
        draw_text(line, x, 200);
        set_image_font(NullObject);
    });
}
BENCHMARK(BM_ScrollerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
