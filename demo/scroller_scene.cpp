// The credit line scrolling from right to left, 5 pixels a frame.
#include "graphics/graphics.h"
#include "show.h"

void scroller_scene(ShowValues& show) {
    constexpr Int last_frame = 1450;
    show.scroller_frame = 0;
    while (show.scroller_frame <= last_frame) {
        clear_screen();
        draw_text(show.credit_text, show.scroll_x, 260.0f);
        ++show.scroller_frame;
        show.scroll_x -= 5.0f;
        flip_display();
    }
}
