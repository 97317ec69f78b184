// The OpenGL display over SDL2: one window, full screen or plain, with a
// double-buffered OpenGL 2.1 compatibility context current on the calling
// thread.
//
//     GlGraphicsDriver* graphics = gl_graphics_driver();   // after unit_init_gl_graphics
//     graphics->open(800, 600, 16, 60, gl_double_buffered);
//     ... OpenGL calls ...
//     graphics->swap();
//
// A full-screen display takes the main display's mode that best matches the
// size, depth and rate. The first one also registers the exit handler that
// gives the main display back: it makes no context current, destroys the
// context and the window, makes sure the display mode saved when the display
// was opened is back, and shows the pointer again.
#pragma once

#include "runtime/object.h"

struct SDL_Window;

// Creation flags.
inline constexpr Int gl_double_buffered = 2;

class GlGraphicsDriver : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    ~GlGraphicsDriver() override;

    // Closes any open display, then opens one. A depth other than 0 asks for
    // full screen and needs a mode of width x height with more than 15 bits
    // per pixel among the main display's modes; without one it throws the
    // String "Graphics mode does not exist" before anything is made. Throws
    // "Unable to create graphics" when the window or the context cannot be
    // made. Depth 0 opens a plain window of that size.
    void open(Int width, Int height, Int depth, Int rate, Int flags);
    void close();

    bool is_open() const { return window_ != nullptr; }
    bool is_full_screen() const { return full_screen_; }
    Int width() const { return width_; }
    Int height() const { return height_; }
    // Counts the contexts made so far: a texture made under another number
    // belongs to a context that is gone.
    Int context_number() const { return context_number_; }

    // Presents the back buffer (no pacing, no event handling).
    void swap();
    // 1 waits for the retrace on every swap, 0 does not; false when the
    // driver cannot do it.
    bool set_swap_interval(Int interval);
    // Hides the pointer over a full-screen display; does nothing for a window.
    void hide_pointer();

private:
    static void restore_main_display();  // the exit handler
    void destroy_window();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool full_screen_ = false;
    Int width_ = 0, height_ = 0;
    Int context_number_ = 0;
};

// The driver made by unit_init_gl_graphics (the NullObject before).
GlGraphicsDriver* gl_graphics_driver();
