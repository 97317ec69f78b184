// A program that opens a display the way the show does, for the tests that
// need a process of their own: the exit status and standard error of an
// uncaught error, and what the exit handlers leave behind.
//
//     graphics_display_child WIDTH HEIGHT DEPTH
//
// Writes "before WxHxBPP" (the main display's mode), "open WxHxBPP
// pointer=..." once the display is open and the pointer hidden, and, from an exit handler that runs after the display layer's,
// "after WxHxBPP context=none|current pointer=shown|hidden".
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "graphics/graphics.h"
#include "runtime/application.h"
#include "runtime/exit_handlers.h"

namespace {

Int width, height, depth;

void print_mode(const char* label) {
    SDL_DisplayMode mode{};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GetCurrentDisplayMode(0, &mode);
    std::printf("%s %dx%dx%d", label, mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)));
}

void report_after_display_handler() {
    const bool context = SDL_GL_GetCurrentContext() != nullptr;
    const bool pointer = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    print_mode("after");
    std::printf(" context=%s pointer=%s\n", context ? "current" : "none", pointer ? "shown" : "hidden");
    std::fflush(stdout);
}

Int child_main() {
    runtime_unit_init();
    unit_init_gl_2d();
    print_mode("before");
    std::printf("\n");
    // Registered before the display opens, so it runs after the display's own.
    register_exit_handler(report_after_display_handler);
    open_display(width, height, depth, 60);
    hide_pointer();
    print_mode("open");
    std::printf(" pointer=%s\n", SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? "shown" : "hidden");
    clear_screen();
    flip_display();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
    depth = std::atoi(argv[3]);
    return application_main(argc, argv, child_main);
}
