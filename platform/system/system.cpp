/*
 * Forwards clock, sleep and polling calls to one replaceable driver, and keeps the keyboard state
 * that the driver fills. Key events come in through key_went_down and key_went_up while
 * take_key_hits has the driver poll, and the counts leave through that same call.
 */
#include "system/system.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "runtime/unit.h"

const ObjectClass SystemDriver::klass{"SystemDriver", &Object::klass};

namespace {

// Heap-allocated and never freed so that exit handlers may still use it.
Ref<SystemDriver>& current_driver() {
    static auto* driver = new Ref<SystemDriver>();
    return *driver;
}

constexpr Int first_key = 1;
constexpr Int last_key = 255;

// Indexed by key code directly, so slot 0 exists but stays unused.
struct Keyboard {
    std::array<bool, last_key + 1> down{};
    std::array<Int, last_key + 1> hits{};
};

Keyboard& keyboard() {
    static Keyboard state;
    return state;
}

bool is_key(Int key) { return key >= first_key && key <= last_key; }

}  // namespace

void set_system_driver(SystemDriver* driver) { current_driver() = driver; }

SystemDriver* system_driver() { return current_driver(); }

Int milliseconds() {
    SystemDriver* driver = system_driver();
    return driver ? driver->milliseconds() : 0;
}

Int wait_milliseconds(Int ms) {
    if (SystemDriver* driver = system_driver()) driver->wait_milliseconds(ms);
    return 0;
}

// Polls before checking the key, so even a code out of range drains the pending events. Press,
// release and press again between two queries gives 2, then 0.
Int take_key_hits(Int key) {
    if (SystemDriver* driver = system_driver()) driver->poll_events();
    if (!is_key(key)) return 0;
    Int& hits = keyboard().hits[static_cast<std::size_t>(key)];
    const Int taken = hits;
    hits = 0;
    return taken;
}

void key_went_down(Int key) {
    if (!is_key(key)) return;
    Keyboard& state = keyboard();
    const auto index = static_cast<std::size_t>(key);
    // Auto-repeat delivers more key-downs of a key that is down: not new hits.
    if (state.down[index]) return;
    state.down[index] = true;
    ++state.hits[index];
}

// Leaves the hit count alone, so a tap that ends before the next query is still reported.
void key_went_up(Int key) {
    if (!is_key(key)) return;
    keyboard().down[static_cast<std::size_t>(key)] = false;
}

// A key still held at this point looks up again, so its next auto-repeat counts as a new hit.
void reset_keyboard() { keyboard() = Keyboard{}; }

Double sin_degrees(Double angle) { return std::sin(angle * 0.017453292519943295); }

// std::exit does not unwind the stack: destructors of the callers' local objects do not run.
void end_program() { std::exit(0); }

Int unit_init_event_queue() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    unit_init_system();
    return 0;
}
