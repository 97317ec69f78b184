// The system driver: the clock, sleeping, the keyboard and the process end.
//
// The current `SystemDriver` answers `milliseconds`, `wait_milliseconds` and
// event polling. The platform installs the SDL driver in `unit_init_system`; a
// test can put a virtual clock and scripted key presses in its place with
// `set_system_driver`. With no driver installed the clock reads 0, waits
// return at once and nothing is polled.
//
// The SDL driver's clock is CLOCK_MONOTONIC (time since boot) in whole
// milliseconds, wrapping around in the Int. It polls SDL's queue only once
// SDL's video or events subsystem is up, and maps keys by their place on the
// keyboard (SDL scancodes): letters 65..90, digits 48..57, arrows 37..40,
// F1.. 112.., Return 13, Space 32 and so on.
//
// Keyboard: every key has a down flag and a hit count. A key-down event of a
// key that is up marks it down and counts one hit (auto-repeat of a held key
// counts nothing more); a key-up marks it up. `take_key_hits` first polls the
// pending events (automatic polling), then returns the hits since the last
// query and resets them. Keys are the platform's codes 1..255 (Escape is 27);
// others give 0.
#pragma once

#include "runtime/object.h"

inline constexpr Int key_escape = 27;

class SystemDriver : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    // Milliseconds since the system started, truncated to an Int.
    virtual Int milliseconds() = 0;
    // Blocks for `ms` milliseconds; polls nothing.
    virtual void wait_milliseconds(Int ms) = 0;
    // Takes every pending window-system event without waiting and reports key
    // events with `key_went_down` / `key_went_up`.
    virtual void poll_events() = 0;
};

void set_system_driver(SystemDriver* driver);  // holds a counted reference
SystemDriver* system_driver();

Int milliseconds();
Int wait_milliseconds(Int ms);
Int take_key_hits(Int key);

// For drivers: a key event in the platform's key codes.
void key_went_down(Int key);
void key_went_up(Int key);
// Forgets every key state and hit (for tests that start over).
void reset_keyboard();

// C's sin of angle * 0.017453292519943295 (the Double nearest pi/180).
Double sin_degrees(Double angle);

// Ends the process with status 0 through the standard exit, which runs the
// exit handlers in reverse order of registration.
[[noreturn]] void end_program();

// Units.
Int unit_init_system();        // installs the SDL system driver
Int unit_init_event_queue();   // the event queue; initialises the system unit first
