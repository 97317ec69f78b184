// The show as the program plays it (OpenGL display, SDL clock, the mixer), with
// a timing layer over the draw driver. At exit it prints the time from the
// start of main to the first presented frame of the scroller, the frame rate
// each scene held, its slowest frame, and the peak resident memory.
//
//     DISPLAY=:71 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/a.raw orvalline_timing
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "runtime/application.h"
#include "runtime/exit_handlers.h"
#include "show.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point started;
Clock::time_point display_opened;
std::vector<Clock::time_point> flips;  // after each flip_display returns

// Forwards every call to the driver the program installed; notes the times.
class TimingDrawDriver : public DrawDriver {
public:
    explicit TimingDrawDriver(DrawDriver* inner) : inner_(inner) {}

    void create_display(Int width, Int height, Int depth, Int rate_and_flags) override {
        inner_->create_display(width, height, depth, rate_and_flags);
    }
    void close_display() override { inner_->close_display(); }
    bool display_open() const override { return inner_->display_open(); }
    void choose_pacing(Int rate) override {
        inner_->choose_pacing(rate);
        display_opened = Clock::now();
    }
    void present() override { inner_->present(); }
    void hide_pointer() override { inner_->hide_pointer(); }
    void clear_screen(const DrawState& state) override { inner_->clear_screen(state); }
    void flip_display() override {
        inner_->flip_display();
        flips.push_back(Clock::now());
    }
    void draw_image(Image* image, Float x, Float y, Int frame, const DrawState& state) override {
        inner_->draw_image(image, x, y, frame, state);
    }
    void draw_text(String* text, Float x, Float y, const DrawState& state) override { inner_->draw_text(text, x, y, state); }

private:
    Ref<DrawDriver> inner_;
};

double ms_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string peak_memory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
    }
    return "?";
}

// Frames first..last (flip indices) of one scene.
void report_scene(const char* name, std::size_t first, std::size_t last) {
    if (flips.size() <= last) {
        std::printf("%s: only %zu flips\n", name, flips.size());
        return;
    }
    double slowest = 0;
    for (std::size_t i = first + 1; i <= last; ++i) slowest = std::max(slowest, ms_between(flips[i - 1], flips[i]));
    const double seconds = ms_between(flips[first], flips[last]) / 1000.0;
    std::printf("%s: %zu frames in %.2f s, %.2f frames/s, slowest frame %.1f ms\n", name, last - first + 1,
                seconds, static_cast<double>(last - first) / seconds, slowest);
}

void report() {
    std::printf("start to display open: %.0f ms\n", ms_between(started, display_opened));
    if (!flips.empty()) std::printf("start to first scroller frame: %.0f ms\n", ms_between(started, flips.front()));
    report_scene("scroller", 0, 1450);
    report_scene("spheres", 1451, 3450);
    std::printf("peak resident memory:%s\n", peak_memory().c_str());
    std::fflush(stdout);
}

void wrap_draw_driver(ShowValues&) { set_draw_driver(new TimingDrawDriver(draw_driver())); }

}  // namespace

int main(int argc, char** argv) {
    started = Clock::now();
    flips.reserve(4000);
    register_exit_handler(report);  // first registered, so it runs last
    set_before_display_hook(wrap_draw_driver);
    return application_main(argc, argv, run_demo);
}
