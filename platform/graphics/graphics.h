// The display and 2D drawing.
//
//     open_display(800, 600, 16, 60);   // full screen, 16 bits per pixel, 60 Hz
//     hide_pointer();
//     clear_screen();
//     set_draw_colour(0, 160, 0);
//     draw_text(text, 640, 260);
//     draw_image(sphere, x, y, 0);
//     flip_display();                   // present and wait for the next frame
//
// Every operation goes to the current `DrawDriver` (the OpenGL driver in the
// program, a recording one in tests) and uses the current `DrawState`.
#pragma once

#include "fonts/image_font.h"
#include "images/image.h"
#include "runtime/object.h"
#include "runtime/string.h"

enum class BlendMode {
    // Nothing is mixed: a pixel whose alpha (texture alpha times the current
    // alpha) is at least 0.5 replaces the back buffer's pixel, fully opaque;
    // any other pixel leaves it unchanged.
    mask = 1,
};

struct Colour {
    Int red = 255, green = 255, blue = 255;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The current drawing state. `open_display` sets every item; the show then
// changes only the colour and the font.
struct DrawState {
    Colour colour{255, 255, 255};
    Float alpha = 1.0f;
    Colour clear_colour{0, 0, 0};
    Colour mask_colour{0, 0, 0};
    BlendMode blend = BlendMode::mask;
    Float origin_x = 0, origin_y = 0;
    Float handle_x = 0, handle_y = 0;
    Int viewport_x = 0, viewport_y = 0, viewport_width = 0, viewport_height = 0;
    Float rotation = 0;
    Float scale_x = 1, scale_y = 1;
    bool automatic_mid_handle = false;
    Int automatic_image_flags = masked_image | filtered_image;
    Ref<ImageFont> font;  // the default font when nothing else is set
};

const DrawState& draw_state();

// What a display driver does. The common operations below keep the drawing
// state and call these.
class DrawDriver : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    // Checks the display's modes and makes the display; throws the String
    // "Graphics mode does not exist" when no mode of width x height with more
    // than 15 bits per pixel exists, "Unable to create graphics" when the
    // display cannot be made. Depth 0 asks for a window.
    virtual void create_display(Int width, Int height, Int depth, Int rate_and_flags) = 0;
    virtual void close_display() = 0;
    virtual bool display_open() const = 0;
    // Chooses the frame pacing for `rate` frames per second (see flip_display).
    virtual void choose_pacing(Int rate) = 0;
    // Presents the back buffer without pacing (used while the display opens).
    virtual void present() = 0;
    virtual void hide_pointer() = 0;
    virtual void clear_screen(const DrawState& state) = 0;
    // Presents, then waits as the chosen pacing says.
    virtual void flip_display() = 0;
    virtual void draw_image(Image* image, Float x, Float y, Int frame, const DrawState& state) = 0;
    virtual void draw_text(String* text, Float x, Float y, const DrawState& state) = 0;
};

void set_draw_driver(DrawDriver* driver);  // holds a counted reference
DrawDriver* draw_driver();

// Closes any open display, makes the new one, resets the drawing state, clears
// and presents twice, then chooses the pacing. The rate is in bits 0-15 of
// `rate_and_flags`. Returns 0.
Int open_display(Int width, Int height, Int depth, Int rate_and_flags);
Int hide_pointer();
Int clear_screen();
Int flip_display();
// The low byte of each component is used.
Int set_draw_colour(Int red, Int green, Int blue);
// Holds a counted reference; the NullObject selects the default font.
Int set_image_font(ImageFont* font);
Int draw_image(Image* image, Float x, Float y, Int frame);
Int draw_text(String* text, Float x, Float y);

// Where each glyph of a line goes: calls `place(glyph, x, y)` for every glyph
// with a picture, with the picture's top-left corner, by the pen rules of
// image_font.h. Returns the pen's x after the line.
template <class Place>
Float layout_text(const ImageFont& font, String* text, Float x, Float y, Place&& place) {
    for (char16_t unit : text->units()) {
        const Glyph* glyph = font.glyph(unit);
        if (!glyph) continue;
        if (glyph->image) place(*glyph, x + static_cast<Float>(glyph->offset_x), y + static_cast<Float>(glyph->offset_y));
        x += glyph->advance;
    }
    return x;
}

// Units.
Int unit_init_gl_graphics();   // creates the OpenGL graphics driver
Int unit_init_gl_2d();         // installs the OpenGL 2D driver for open_display
