// The closing screens, the final flush and the end of the process.
#include "fonts/image_font.h"
#include "graphics/graphics.h"
#include "runtime/handle.h"
#include "show.h"
#include "system/system.h"

namespace {

// Two host names of one invented web site (".test" is reserved, so neither
// is anyone's); the second is spaced out around its first dot.
String* first_visit_line() { return "Visit portal.macd.test"_s; }
String* second_visit_line() { return "Visit www . macd.test"_s; }

void hold(Int ms) {
    flip_display();
    wait_milliseconds(ms);
}

}  // namespace

void farewell_screens(ShowValues& show) {
    clear_screen();
    ImageFont* font = load_image_font("incbin::alex.ttf"_s, 40, smooth_font);
    set_image_font(downcast<ImageFont>(object_from_handle(handle_from_object(font))));
    set_draw_colour(240, 0, 0);

    draw_text("Support the Macintosh demo scene"_s, 30.0f, 100.0f);
    hold(2000);

    // Screens 2 to 4 add to what the back buffer holds: no clear.
    draw_image(show.apple_image, 200.0f, 200.0f, 0);
    draw_text(first_visit_line(), 250.0f, 230.0f);
    draw_image(show.apple_image, 750.0f, 200.0f, 0);
    hold(2000);

    draw_image(show.apple_image, 200.0f, 300.0f, 0);
    draw_text(second_visit_line(), 250.0f, 330.0f);
    draw_image(show.apple_image, 690.0f, 300.0f, 0);
    hold(2000);

    draw_text("I ran out of time !"_s, 200.0f, 450.0f);
    hold(2000);

    clear_screen();
    draw_text("Bye !"_s, 370.0f, 500.0f);
    hold(5000);

    Object* const keep[] = {show.apple_image, show.sphere_image, show.x_angles, show.y_angles, show.credit_text};
    flush_pending_keep(show.show_mark, 5, keep);
    end_program();
}
