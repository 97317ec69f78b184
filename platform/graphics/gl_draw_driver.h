// The 2D drawing driver over OpenGL: the `DrawDriver` that the program
// installs with unit_init_gl_2d, drawing on the display of a GlGraphicsDriver.
//
// Coordinates are pixels, origin at the top left, y down; positions keep
// their fraction. Each image frame becomes an OpenGL texture the first time it
// is drawn (linear filtering for filtered images, nearest pixel otherwise);
// its pixels are then freed and the texture stays resident. A texture
// outlives the display it was made on: closing the display reads it back and
// the next display makes it again.
//
// Pixels come out as texture x colour / 255 with the current alpha, in the
// mask blend: nothing is mixed, pixels of alpha 0.5 or more are written
// opaque, the others not at all.
//
// What a present leaves in the back buffer is what the OpenGL driver leaves
// there; Mesa's software renderer keeps the picture just presented.
#pragma once

#include "graphics/frame_pacer.h"
#include "graphics/gl_graphics_driver.h"
#include "graphics/graphics.h"

class GlDrawDriver : public DrawDriver {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    explicit GlDrawDriver(GlGraphicsDriver* graphics, Int creation_flags = gl_double_buffered);

    void create_display(Int width, Int height, Int depth, Int rate_and_flags) override;
    void close_display() override;
    bool display_open() const override;
    // Asks for retrace sync and keeps it when it shows in the presents'
    // timing; else paces flip_display with the millisecond timer (FramePacer).
    // A rate of 0 leaves the presents unpaced.
    void choose_pacing(Int rate) override;
    void present() override;
    void hide_pointer() override;
    void clear_screen(const DrawState& state) override;
    // The timer's sleep (if the timer paces), then the present. Reads no
    // input; does nothing while no display is open.
    void flip_display() override;
    void draw_image(Image* image, Float x, Float y, Int frame, const DrawState& state) override;
    // Glyphs wholly outside the viewport are not drawn (their pen moves all
    // the same).
    void draw_text(String* text, Float x, Float y, const DrawState& state) override;

    enum class Pacing { none, retrace_sync, timer };
    Pacing pacing() const { return pacing_; }

private:
    void set_up_context();
    void draw_frame(Image* image, Int frame, Float left, Float top, const DrawState& state);

    Ref<GlGraphicsDriver> graphics_;
    Int creation_flags_;
    Pacing pacing_ = Pacing::none;
    FramePacer pacer_;
};
