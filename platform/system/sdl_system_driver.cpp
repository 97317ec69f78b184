// The system driver over SDL2 and the POSIX clock.
#include <SDL.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>

#include "runtime/unit.h"
#include "system/system.h"

namespace {

// SDL scancodes (the key's place on the keyboard, as the platform's key codes
// are) to the platform's key codes 1..255. Keys missing here give no events.
constexpr std::pair<SDL_Scancode, Int> key_table[] = {
    {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_DOWN, 40}, {SDL_SCANCODE_SELECT, 41},
    {SDL_SCANCODE_EXECUTE, 43}, {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_HELP, 47},
    {SDL_SCANCODE_0, 48}, {SDL_SCANCODE_1, 49}, {SDL_SCANCODE_2, 50}, {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52}, {SDL_SCANCODE_5, 53}, {SDL_SCANCODE_6, 54}, {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56}, {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_A, 65}, {SDL_SCANCODE_B, 66}, {SDL_SCANCODE_C, 67}, {SDL_SCANCODE_D, 68},
    {SDL_SCANCODE_E, 69}, {SDL_SCANCODE_F, 70}, {SDL_SCANCODE_G, 71}, {SDL_SCANCODE_H, 72},
    {SDL_SCANCODE_I, 73}, {SDL_SCANCODE_J, 74}, {SDL_SCANCODE_K, 75}, {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77}, {SDL_SCANCODE_N, 78}, {SDL_SCANCODE_O, 79}, {SDL_SCANCODE_P, 80},
    {SDL_SCANCODE_Q, 81}, {SDL_SCANCODE_R, 82}, {SDL_SCANCODE_S, 83}, {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_U, 85}, {SDL_SCANCODE_V, 86}, {SDL_SCANCODE_W, 87}, {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 89}, {SDL_SCANCODE_Z, 90},
    {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92}, {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_1, 97}, {SDL_SCANCODE_KP_2, 98},
    {SDL_SCANCODE_KP_3, 99}, {SDL_SCANCODE_KP_4, 100}, {SDL_SCANCODE_KP_5, 101},
    {SDL_SCANCODE_KP_6, 102}, {SDL_SCANCODE_KP_7, 103}, {SDL_SCANCODE_KP_8, 104},
    {SDL_SCANCODE_KP_9, 105}, {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112}, {SDL_SCANCODE_F2, 113}, {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115}, {SDL_SCANCODE_F5, 116}, {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118}, {SDL_SCANCODE_F8, 119}, {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121}, {SDL_SCANCODE_F11, 122}, {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124}, {SDL_SCANCODE_F14, 125}, {SDL_SCANCODE_F15, 126},
    {SDL_SCANCODE_F16, 127}, {SDL_SCANCODE_F17, 128}, {SDL_SCANCODE_F18, 129},
    {SDL_SCANCODE_F19, 130}, {SDL_SCANCODE_F20, 131}, {SDL_SCANCODE_F21, 132},
    {SDL_SCANCODE_F22, 133}, {SDL_SCANCODE_F23, 134}, {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RSHIFT, 161}, {SDL_SCANCODE_LCTRL, 162},
    {SDL_SCANCODE_RCTRL, 163}, {SDL_SCANCODE_LALT, 164}, {SDL_SCANCODE_RALT, 165},
    {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

// The table above, indexed by scancode; 0 for keys it does not name.
constexpr auto key_codes = [] {
    // Filled during compilation. Scancodes the table does not name keep the 0 of the initialiser,
    // and every code in it fits a byte, the largest being 226.
    std::array<std::uint8_t, SDL_NUM_SCANCODES> codes{};
    for (const auto& [scancode, key] : key_table) codes[scancode] = static_cast<std::uint8_t>(key);
    return codes;
}();

// The 0 given for an unmapped key or a scancode beyond the array lies outside 1..255, so
// key_went_down and key_went_up drop it without a check here.
Int key_code(SDL_Scancode scancode) {
    const auto index = static_cast<std::size_t>(scancode);
    return index < key_codes.size() ? key_codes[index] : 0;
}

// Holds no state of its own: the clock and the sleep ask the system directly and work before SDL
// is started, while key events go to the keyboard state behind key_went_down and key_went_up.
class SdlSystemDriver : public SystemDriver {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    // The result turns negative about 24.9 days after the clock's start, when the count passes
    // 2147483647. Compare times by their difference, taken as uint32_t, which stays right across
    // the wrap.
    Int milliseconds() override {
        // CLOCK_MONOTONIC counts from boot on Linux. The Int wraps every
        // 49.7 days; the wrap goes through uint32 so it is defined.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Widening before the multiplication keeps the seconds from overflowing where time_t has
        // 32 bits. The nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give
        // 12345.
        const std::int64_t ms = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        return static_cast<Int>(static_cast<std::uint32_t>(ms));
    }

    void wait_milliseconds(Int ms) override {
        if (ms <= 0) return;
        // Split because nanosleep wants fewer than 1000000000 nanoseconds: 1500 ms becomes 1 s and
        // 500000000 ns.
        timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
        // A signal handler can cut the sleep short; nanosleep then leaves the unslept rest in
        // `left`, and the loop sleeps just that instead of starting over. Other failures end the
        // wait.
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }

    void poll_events() override {
        // Without video or events there is no queue; SDL_PollEvent would
        // only set an error.
        if (SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return;
        SDL_Event event;
        // Empties the whole queue. Events other than key-downs and key-ups are dropped here, so
        // other code polling SDL afterwards does not see them. SDL also gathers new input in this
        // call, which belongs on the thread that set up video.
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN) {
                // Repeats of a held key are passed on too; key_went_down filters them by its down
                // flag. Return and the keypad's Enter both become 13 and share that flag, so
                // pressing one while the other is held counts no hit.
                key_went_down(key_code(event.key.keysym.scancode));
            } else if (event.type == SDL_KEYUP) {
                key_went_up(key_code(event.key.keysym.scancode));
            }
        }
    }
};

const ObjectClass SdlSystemDriver::klass{"SdlSystemDriver", &SystemDriver::klass};

}  // namespace

// Replaces a driver set earlier, but on the first call only. A test that wants its own driver sets
// it after this has run; later calls leave it in place.
Int unit_init_system() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    set_system_driver(new SdlSystemDriver());
    return 0;
}
