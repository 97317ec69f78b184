/*
 * Forwards display and drawing calls to the installed DrawDriver, passing the drawing ones a
 * single shared DrawState that the setters here change and the driver only reads. A driver must be
 * installed with set_draw_driver before a display is opened or drawn on, and open_display is what
 * gives the state its viewport and default font.
 */
#include "graphics/graphics.h"

const ObjectClass DrawDriver::klass{"DrawDriver", &Object::klass};

namespace {

struct Graphics {
    DrawState state;
    Ref<DrawDriver> driver;
};

Graphics& graphics() {
    static auto* g = new Graphics();  // lives to exit: exit handlers may still draw nothing but read it
    return *g;
}

void reset_draw_state(Int width, Int height) {
    DrawState fresh;
    fresh.viewport_width = width;
    fresh.viewport_height = height;
    fresh.font = default_image_font();
    graphics().state = fresh;
    // These two settings also have setters outside DrawState, so replacing the state alone would
    // not reach them.
    set_automatic_image_flags(fresh.automatic_image_flags);
    set_mask_colour(fresh.mask_colour.red, fresh.mask_colour.green, fresh.mask_colour.blue);
}

}  // namespace

const DrawState& draw_state() { return graphics().state; }

void set_draw_driver(DrawDriver* driver) { graphics().driver = driver; }
DrawDriver* draw_driver() { return graphics().driver; }

Int open_display(Int width, Int height, Int depth, Int rate_and_flags) {
    DrawDriver* driver = draw_driver();
    driver->close_display();
    driver->create_display(width, height, depth, rate_and_flags);
    reset_draw_state(width, height);
    // One clear for each buffer of a double-buffered display, so that neither shows old contents.
    for (int i = 0; i < 2; ++i) {
        driver->clear_screen(draw_state());
        driver->present();
    }
    // Comes last because the OpenGL driver may present many times while measuring, and the buffers
    // are black by then.
    driver->choose_pacing(rate_and_flags & 0xFFFF);
    return 0;
}

Int hide_pointer() {
    draw_driver()->hide_pointer();
    return 0;
}

Int clear_screen() {
    draw_driver()->clear_screen(draw_state());
    return 0;
}

Int flip_display() {
    draw_driver()->flip_display();
    return 0;
}

Int set_draw_colour(Int red, Int green, Int blue) {
    graphics().state.colour = {red & 0xFF, green & 0xFF, blue & 0xFF};
    return 0;
}

Int set_image_font(ImageFont* font) {
    graphics().state.font = font ? font : default_image_font();
    return 0;
}

Int draw_image(Image* image, Float x, Float y, Int frame) {
    draw_driver()->draw_image(image, x, y, frame, draw_state());
    return 0;
}

Int draw_text(String* text, Float x, Float y) {
    draw_driver()->draw_text(text, x, y, draw_state());
    return 0;
}
