/*
 * Owns the window and OpenGL context of the main display and puts the display's mode back at exit.
 * Opening full screen validates the size, saves the current mode, makes a hidden window, switches
 * the mode, and only then shows the window and creates the context; a failure after the window
 * exists tears it down before throwing. destroy_window serves close, those failures and the exit
 * handler alike, so it copes with a window that has no context. The handler finds the driver and
 * the saved mode through main_display_state().
 */
#include "graphics/gl_graphics_driver.h"

#include <SDL.h>

#include "graphics/graphics.h"
#include "runtime/error.h"
#include "runtime/exit_handlers.h"
#include "runtime/unit.h"

const ObjectClass GlGraphicsDriver::klass{"GlGraphicsDriver", &Object::klass};

namespace {

constexpr int main_display = 0;

struct MainDisplay {
    Ref<GlGraphicsDriver> driver;
    bool exit_handler_registered = false;
    bool mode_saved = false;
    SDL_DisplayMode saved_mode{};
};

MainDisplay& main_display_state() {
    static auto* state = new MainDisplay();  // the exit handler reads it after static destructors
    return *state;
}

[[noreturn]] void unable_to_create() { throw_object("Unable to create graphics"_s); }

bool video_ready() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool mode_exists(Int width, Int height) {
    // A failed query returns a negative count, so the loop is skipped and no mode is reported.
    const int count = SDL_GetNumDisplayModes(main_display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(main_display, i, &mode) != 0) continue;
        // RGB555 counts 15 bits and is refused, RGB565 counts 16 and passes.
        if (mode.w == width && mode.h == height && SDL_BITSPERPIXEL(mode.format) > 15) return true;
    }
    return false;
}

Uint32 format_for_depth(Int depth) {
    switch (depth) {
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_RGB888;
    case 32: return SDL_PIXELFORMAT_ARGB8888;
    default: return SDL_PIXELFORMAT_UNKNOWN;  // any depth: the closest mode decides
    }
}

// Must run before SDL_CreateWindow, since SDL picks the window's pixel format from these
// attributes; the reset drops requests left by an earlier open.
void ask_for_context(Int depth, Int flags) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (flags & gl_double_buffered) ? 1 : 0);
    // Minimum sizes; a deeper display gives more.
    const int bits = depth == 16 ? 5 : 8;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, depth == 16 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
}

}  // namespace

GlGraphicsDriver::~GlGraphicsDriver() { close(); }

void GlGraphicsDriver::open(Int width, Int height, Int depth, Int rate, Int flags) {
    close();
    if (!video_ready()) unable_to_create();
    const bool full_screen = depth != 0;
    if (full_screen && !mode_exists(width, height)) throw_object("Graphics mode does not exist"_s);

    MainDisplay& display = main_display_state();
    if (full_screen) {
        // Taken after close() and before the switch below, so it is the mode to return to rather
        // than this display's own.
        display.mode_saved = SDL_GetCurrentDisplayMode(main_display, &display.saved_mode) == 0;
    }

    ask_for_context(depth, flags);
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED_DISPLAY(main_display), SDL_WINDOWPOS_CENTERED_DISPLAY(main_display),
                               width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) unable_to_create();
    // Set before the switch so that destroy_window also leaves full screen when a step below
    // fails.
    full_screen_ = full_screen;
    width_ = width;
    height_ = height;
    if (full_screen) {
        SDL_DisplayMode wanted{format_for_depth(depth), width, height, rate, nullptr};
        SDL_DisplayMode closest;
        if (!SDL_GetClosestDisplayMode(main_display, &wanted, &closest) || SDL_SetWindowDisplayMode(window_, &closest) != 0 ||
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
            destroy_window();
            unable_to_create();
        }
        // One registration serves later opens too, because the handler reads the driver and the
        // saved mode when it runs.
        if (!display.exit_handler_registered) {
            display.exit_handler_registered = true;
            register_exit_handler(&GlGraphicsDriver::restore_main_display);
        }
    }
    SDL_ShowWindow(window_);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
        destroy_window();
        unable_to_create();
    }
    // Counts only finished contexts, so the first is 1 and 0 can stand for none in GlTexture.
    ++context_number_;
    if (full_screen) SDL_WarpMouseInWindow(window_, width / 2, height / 2);
}

void GlGraphicsDriver::destroy_window() {
    if (context_) {
        // Detach the context from this thread first, then delete it, both while its window still
        // exists.
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    if (window_) {
        // Leaving full screen first gives the display its mode back.
        if (full_screen_) SDL_SetWindowFullscreen(window_, 0);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    full_screen_ = false;
    width_ = height_ = 0;
}

void GlGraphicsDriver::close() { destroy_window(); }

void GlGraphicsDriver::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

// Without a context the call is skipped and the answer is false.
bool GlGraphicsDriver::set_swap_interval(Int interval) { return context_ && SDL_GL_SetSwapInterval(interval) == 0; }

void GlGraphicsDriver::hide_pointer() {
    if (full_screen_) SDL_ShowCursor(SDL_DISABLE);
}

void GlGraphicsDriver::restore_main_display() {
    MainDisplay& display = main_display_state();
    // Goes first because leaving full screen may already restore the mode, which the comparison
    // below then finds.
    if (display.driver) display.driver->destroy_window();
    // With the video already shut down there is no pointer or mode left to handle.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_ShowCursor(SDL_ENABLE);
    if (!display.mode_saved) return;
    SDL_DisplayMode now;
    const bool restored = SDL_GetCurrentDisplayMode(main_display, &now) == 0 && now.w == display.saved_mode.w &&
                          now.h == display.saved_mode.h && now.format == display.saved_mode.format &&
                          now.refresh_rate == display.saved_mode.refresh_rate;
    // Shutting the video down puts every display back in its desktop mode.
    if (!restored) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

GlGraphicsDriver* gl_graphics_driver() { return main_display_state().driver; }

Int unit_init_gl_graphics() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    main_display_state().driver = new GlGraphicsDriver();
    return 0;
}
