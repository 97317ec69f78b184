// 64 spheres on sine paths above a countdown from 1999 to 0.
#include <cstdint>

#include "graphics/graphics.h"
#include "show.h"
#include "system/system.h"

namespace {

// Int addition as the 32-bit machine does it: it wraps around instead of
// overflowing, so a clock near the largest Int still compares the same way.
Int wrapping_add(Int a, Int b) {
    return static_cast<Int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

void draw_spheres(const ShowValues& show) {
    for (Int i = 0; i < 64; ++i) {
        const Double y = 240.0 + sin_degrees(show.y_angles->int_at(i)) * 224.0;
        const Double x = 320.0 + sin_degrees(show.x_angles->int_at(i)) * 304.0;
        draw_image(show.sphere_image, static_cast<Float>(x), static_cast<Float>(y), 0);
    }
}

// At most one update a frame, however late the frame: a missed update is not made up.
void update_angles(ShowValues& show) {
    constexpr Int update_interval = 15;
    if (milliseconds() > wrapping_add(show.last_update, update_interval)) {
        show.last_update = milliseconds();
        for (Int i = 0; i < 64; ++i) {
            show.x_angles->set_int(i, show.x_angles->int_at(i) + show.x_step);
            show.y_angles->set_int(i, show.y_angles->int_at(i) + show.y_step);
        }
    }
}

// The colour for the next frame's spheres; the last test that holds decides.
void choose_sphere_colour(Int countdown) {
    if (countdown <= 800) set_draw_colour(255, 255, 255);
    if (countdown <= 600) set_draw_colour(240, 0, 0);
    if (countdown <= 400) set_draw_colour(240, 240, 0);
}

}  // namespace

void sphere_scene(ShowValues& show) {
    while (show.countdown >= 1) {
        clear_screen();
        draw_spheres(show);
        update_angles(show);
        --show.countdown;
        set_draw_colour(240, 0, 0);
        draw_text("T-"_s, 220.0f, 500.0f);
        draw_text(string_from_int(show.countdown), 400.0f, 500.0f);
        choose_sphere_colour(show.countdown);
        flip_display();
    }
}
