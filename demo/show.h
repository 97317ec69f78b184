// The show: the program's main unit and its three scenes.
//
//     int main(int argc, char** argv) { return application_main(argc, argv, run_demo); }
//
// `run_demo` brings up every unit the program imports, opens the 800x600x16
// display at 60 Hz, hides the pointer, registers and loads the embedded media,
// starts the music and looks once for Escape. A hit ends the show there: the
// pending objects are flushed and `run_demo` returns 0. Otherwise the scenes
// follow on the same values: `scroller_scene` (1451 frames), `sphere_scene`
// (2000 frames) and `farewell_screens`, which ends the process with status 0.
//
// Errors of the platform are not caught: they end the process with status 255
// and their text on standard error ("Graphics mode does not exist" when the
// display has no 800x600 mode).
#pragma once

#include "audio/audio.h"
#include "images/image.h"
#include "runtime/array.h"
#include "runtime/string.h"
#include "runtime/types.h"

// What the start-up makes and the scenes share. Plain pointers: nothing here
// holds a count, the show flushes only at its end (or on the Escape exit).
struct ShowValues {
    Int show_mark = 0;          // where both flushes of the show go back to
    Int countdown = 0;          // 2000 down to 0 in the sphere scene
    Float scroll_x = 0;         // pen x of the credit line
    Image* apple_image = NullObject;
    Image* sphere_image = NullObject;  // handle at its centre
    Array* x_angles = NullObject;      // 64 Int, degrees
    Array* y_angles = NullObject;      // 64 Int, degrees
    String* credit_text = NullObject;
    Int music_handle = 0;
    Int scroller_frame = 0;     // frames drawn by the scroller
    Int last_update = 0;        // clock reading at the last angle update
    Int x_step = 0;             // degrees added at each angle update
    Int y_step = 0;
};

// The main unit's initialiser: the whole show. Later calls return 0 at once.
Int run_demo();

// A program unit with nothing but its initialiser (runs the runtime's). Returns 0.
Int init_empty_unit();

// The credit line in the current font and colour, from x 640 to x -6610 in
// steps of 5, at y 260, one clear, draw and flip per frame.
void scroller_scene(ShowValues& show);

// 64 spheres on sine paths over "T-" and the countdown; one frame per count.
// The angles grow by `x_step` and `y_step` in a frame whose clock reading is
// more than 15 ms past `last_update` (32-bit wrapping arithmetic).
void sphere_scene(ShowValues& show);

// Five still screens in a 40-pixel font, the final flush (keeping the five
// values the show made), then the end of the process with status 0.
[[noreturn]] void farewell_screens(ShowValues& show);

// Registers the five embedded media, in their order. Defined next to the
// media themselves (show_media.cpp), in each executable that embeds them.
void register_show_media();

// For tests: called once by `run_demo` after the unit initialisers and before
// the display opens, so that a test can put its own draw and system drivers in
// place of the OpenGL and SDL ones. The program sets none.
using ShowHook = void (*)(ShowValues& show);
void set_before_display_hook(ShowHook hook);
