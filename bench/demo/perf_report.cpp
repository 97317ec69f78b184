// The show's performance report: runs the real show (OpenGL display, SDL
// clock, the mixer, the embedded media) and prints, as ratios measured in the
// same run:
//
//   * start-up, from exec to the first scroller frame presented, against the
//     time libvorbisfile alone takes to decode the same track in one pass;
//   * each scene's draw cost per frame (p50, p99) against the 16.7 ms period;
//   * peak resident memory against the size of the decoded music.
//
// The program first decodes the track itself, then starts the show as a
// child: it forks, notes the clock and execs itself with "--show". Before the
// display opens, the child wraps the drivers the show installed: the draw
// driver times every frame, the clock driver counts the pacing sleeps (taken
// out of the frame costs) and the audio driver notes when the music arrives.
// The child sends its times, with the resident memory at each step of the
// start-up, through a pipe; the parent takes its peak resident memory from
// wait4.
//
//     bench/demo/perf_report.sh          # on its own Xvfb, see there
#include <GL/gl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/sample_loaders.h"
#include "fixtures.h"
#include "graphics/graphics.h"
#include "runtime/application.h"
#include "runtime/exit_handlers.h"
#include "show.h"
#include "show_media.h"
#include "system/system.h"

namespace {

// The show's scenes as runs of flips, in order.
struct Scene {
    const char* name;
    std::size_t frames;
};
constexpr Scene scenes[] = {{"scroller", 1451}, {"spheres", 2000}, {"farewell", 5}};
constexpr double frame_period_ms = 1000.0 / 60.0;

constexpr double startup_target = 1.2;
constexpr double startup_ideal = 0.5;
constexpr double p99_target = 0.25;
constexpr double memory_target = 3.0;

std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

double ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// ---- The child: the show with a timing layer ------------------------------

std::int64_t exec_time_ns = 0;   // the parent's clock just before exec
std::int64_t slept_ns = 0;       // inside the system driver's waits
int report_fd = -1;

// Moments of the start-up, each with the resident memory then.
struct Moment {
    const char* name;
    std::int64_t at_ns = 0;
    long resident_kb = 0;
};
Moment units_ready{"units initialised"};
Moment display_made{"display made"};
Moment display_opened{"display open, frame pacing chosen"};
Moment music_decoded{"music decoded"};
Moment first_draw{"media loaded (first drawing call)"};
Moment first_frame{"first scroller frame presented"};

struct FrameCost {
    double render_ms;   // first drawing call to the picture finished
    double present_ms;  // the flip, less its pacing sleep
};
std::vector<FrameCost> frame_costs;

long resident_kb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void note(Moment& moment) {
    if (moment.at_ns != 0) return;
    moment.at_ns = now_ns();
    moment.resident_kb = resident_kb();
}

// Counts the time the clock driver spends asleep, so that a flip's pacing
// wait can be taken out of the frame's cost.
class SleepTimingDriver : public SystemDriver {
public:
    explicit SleepTimingDriver(SystemDriver* inner) : inner_(inner) {}
    Int milliseconds() override { return inner_->milliseconds(); }
    void wait_milliseconds(Int ms) override {
        const std::int64_t start = now_ns();
        inner_->wait_milliseconds(ms);
        slept_ns += now_ns() - start;
    }
    void poll_events() override { inner_->poll_events(); }

private:
    Ref<SystemDriver> inner_;
};

// Forwards to the OpenGL driver. A frame's cost runs from its first drawing
// call to the end of its flip, less what the flip slept for the pacing; the
// rendering is finished (glFinish) before the flip so none of it hides in
// the wait.
class FrameTimingDriver : public DrawDriver {
public:
    explicit FrameTimingDriver(DrawDriver* inner) : inner_(inner) {}

    void create_display(Int width, Int height, Int depth, Int rate_and_flags) override {
        inner_->create_display(width, height, depth, rate_and_flags);
        note(display_made);
    }
    void close_display() override { inner_->close_display(); }
    bool display_open() const override { return inner_->display_open(); }
    void choose_pacing(Int rate) override {
        inner_->choose_pacing(rate);
        note(display_opened);
        in_frame_ = false;  // the clears of open_display are no frame of the show
    }
    void present() override { inner_->present(); }
    void hide_pointer() override { inner_->hide_pointer(); }
    void clear_screen(const DrawState& state) override {
        begin_frame();
        inner_->clear_screen(state);
    }
    void draw_image(Image* image, Float x, Float y, Int frame, const DrawState& state) override {
        begin_frame();
        inner_->draw_image(image, x, y, frame, state);
    }
    void draw_text(String* text, Float x, Float y, const DrawState& state) override {
        begin_frame();
        inner_->draw_text(text, x, y, state);
    }
    void flip_display() override {
        begin_frame();
        glFinish();
        const std::int64_t rendered = now_ns();
        const std::int64_t slept_before = slept_ns;
        inner_->flip_display();
        const std::int64_t presented = now_ns();
        note(first_frame);
        const std::int64_t flip_work = presented - rendered - (slept_ns - slept_before);
        frame_costs.push_back({ms(rendered - frame_start_), ms(std::max<std::int64_t>(flip_work, 0))});
        in_frame_ = false;
    }

private:
    void begin_frame() {
        if (in_frame_) return;
        in_frame_ = true;
        if (display_opened.at_ns != 0) note(first_draw);
        frame_start_ = now_ns();
    }

    Ref<DrawDriver> inner_;
    bool in_frame_ = false;
    std::int64_t frame_start_ = 0;
};

// Notes when the decoded music reaches the audio driver.
class MusicTimingDriver : public AudioDriver {
public:
    explicit MusicTimingDriver(AudioDriver* inner) : inner_(inner) {}
    Sound* create_sound(SampleBuffer samples, Int flags) override {
        note(music_decoded);
        return inner_->create_sound(std::move(samples), flags);
    }
    SoundChannel* allocate_channel() override { return inner_->allocate_channel(); }
    void play(Sound* sound, SoundChannel* channel) override { inner_->play(sound, channel); }

private:
    Ref<AudioDriver> inner_;
};

void wrap_drivers(ShowValues&) {
    note(units_ready);
    set_audio_driver(new MusicTimingDriver(audio_driver()));
    set_system_driver(new SleepTimingDriver(system_driver()));
    set_draw_driver(new FrameTimingDriver(draw_driver()));
}

// Runs last of the exit handlers: the show has closed its display and audio.
void send_report() {
    FILE* out = fdopen(report_fd, "w");
    if (!out) return;
    for (const Moment* moment : {&units_ready, &display_made, &display_opened, &music_decoded, &first_draw, &first_frame}) {
        std::fprintf(out, "moment %lld %ld %s\n", static_cast<long long>(moment->at_ns - exec_time_ns),
                     moment->resident_kb, moment->name);
    }
    for (const FrameCost& cost : frame_costs) std::fprintf(out, "frame %.6f %.6f\n", cost.render_ms, cost.present_ms);
    std::fclose(out);
}

int run_show(int argc, char** argv) {
    report_fd = std::atoi(argv[2]);
    exec_time_ns = std::atoll(argv[3]);
    frame_costs.reserve(4096);
    register_exit_handler(send_report);  // first registered, so it runs last
    set_before_display_hook(wrap_drivers);
    return application_main(argc, argv, run_demo);
}

// ---- The parent: the decode, the child, the report -------------------------

struct ShowRun {
    bool complete = false;
    struct Moment {
        double at_ms;
        double resident_mb;
        std::string name;
    };
    std::vector<Moment> moments;  // the last one is the first frame presented
    std::vector<FrameCost> frame_costs;
    double peak_resident_mb = 0;
};

ShowRun run_child(const char* self) {
    ShowRun run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        const std::string fd = std::to_string(pipe_fds[1]);
        const std::string started = std::to_string(now_ns());
        execl(self, self, "--show", fd.c_str(), started.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    FILE* in = fdopen(pipe_fds[0], "r");
    char line[256];
    while (in && std::fgets(line, sizeof line, in)) {
        long long at = 0;
        long resident = 0;
        int name_at = 0;
        FrameCost cost{};
        if (std::sscanf(line, "moment %lld %ld %n", &at, &resident, &name_at) == 2 && name_at > 0) {
            std::string name = line + name_at;
            if (!name.empty() && name.back() == '\n') name.pop_back();
            run.moments.push_back({ms(at), static_cast<double>(resident) * 1024.0 / 1e6, name});
        } else if (std::sscanf(line, "frame %lf %lf", &cost.render_ms, &cost.present_ms) == 2) {
            run.frame_costs.push_back(cost);
        }
    }
    const bool have_startup = run.moments.size() == 6 && run.moments.back().at_ms > 0;
    if (in) std::fclose(in);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.peak_resident_mb = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
    run.complete = have_startup && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.complete) std::fprintf(stderr, "the show ended with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return run;
}

// libvorbisfile alone: one pass over the track into one buffer. Returns the
// decoded size in bytes (0 on failure).
std::size_t decode_with_vorbisfile_alone() {
    fixtures::MemoryOgg file{embedded_turbogirl_ogg, static_cast<std::size_t>(embedded_turbogirl_ogg_size)};
    OggVorbis_File vorbis;
    if (fixtures::open_memory_ogg(file, vorbis) != 0) return 0;
    const vorbis_info* info = ov_info(&vorbis, -1);
    std::vector<char> samples(static_cast<std::size_t>(ov_pcm_total(&vorbis, -1)) * 2 * static_cast<std::size_t>(info->channels));
    std::size_t filled = 0;
    int section = 0;
    while (filled < samples.size()) {
        const long got = ov_read(&vorbis, samples.data() + filled, static_cast<int>(std::min<std::size_t>(samples.size() - filled, 1 << 16)), 0, 2, 1, &section);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ov_clear(&vorbis);
    return filled;
}

template <class F>
double median_ms_of_three(F&& run) {
    double times[3];
    for (double& t : times) {
        const std::int64_t start = now_ns();
        run();
        t = ms(now_ns() - start);
    }
    std::sort(std::begin(times), std::end(times));
    return times[1];
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

int report(const char* self) {
    std::size_t decoded_bytes = 0;
    const double vorbisfile_ms = median_ms_of_three([&] { decoded_bytes = decode_with_vorbisfile_alone(); });
    if (decoded_bytes == 0) {
        std::fprintf(stderr, "the embedded track does not decode\n");
        return 1;
    }
    SampleBuffer platform_samples;
    const double platform_ms = median_ms_of_three([&] {
        platform_samples = SampleBuffer{};
        decode_ogg_vorbis(embedded_turbogirl_ogg, static_cast<std::size_t>(embedded_turbogirl_ogg_size), platform_samples);
    });
    const double decoded_mb = static_cast<double>(decoded_bytes) / 1e6;

    const ShowRun show = run_child(self);
    if (!show.complete) return 1;

    std::printf("Orvalline performance report (%u hardware threads, DISPLAY=%s)\n",
                std::thread::hardware_concurrency(), std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    std::printf("music: %.1f s at %d Hz, %d channels, %.1f MB decoded\n",
                static_cast<double>(platform_samples.frames()) / platform_samples.rate, platform_samples.rate,
                platform_samples.channels, decoded_mb);
    std::printf("decode, libvorbisfile alone in one pass: %7.1f ms (median of 3)\n", vorbisfile_ms);
    std::printf("decode, the platform's sectioned loader: %7.1f ms (median of 3)\n", platform_ms);
    const double startup_ms = show.moments.back().at_ms;
    const double startup_ratio = startup_ms / vorbisfile_ms;
    std::printf("start-up, exec to first scroller frame:  %7.1f ms = %.2f x decode  (at most %.1f: %s; ideally %.1f: %s)\n",
                startup_ms, startup_ratio, startup_target, verdict(startup_ratio <= startup_target), startup_ideal,
                verdict(startup_ratio <= startup_ideal));
    for (const ShowRun::Moment& moment : show.moments) {
        std::printf("  %7.1f ms  %6.1f MB resident  %s\n", moment.at_ms, moment.resident_mb, moment.name.c_str());
    }

    std::printf("draw cost per frame against the %.1f ms period (p99 at most %.2f); render + present:\n",
                frame_period_ms, p99_target);
    std::size_t first = 0;
    for (const Scene& scene : scenes) {
        const std::size_t end = std::min(first + scene.frames, show.frame_costs.size());
        std::vector<double> total, render, present;
        for (std::size_t i = first; i < end; ++i) {
            const FrameCost& cost = show.frame_costs[i];
            total.push_back(cost.render_ms + cost.present_ms);
            render.push_back(cost.render_ms);
            present.push_back(cost.present_ms);
        }
        const double p50 = percentile(total, 0.50);
        const double p99 = percentile(total, 0.99);
        const bool met = total.size() == scene.frames && p99 / frame_period_ms <= p99_target;
        std::printf("  %-8s %4zu frames: p50 %6.2f ms = %.3f, p99 %6.2f ms = %.3f  %s  (p99 render %.2f, present %.2f)\n",
                    scene.name, total.size(), p50, p50 / frame_period_ms, p99, p99 / frame_period_ms, verdict(met),
                    percentile(render, 0.99), percentile(present, 0.99));
        first = end;
    }
    const double memory_ratio = show.peak_resident_mb / decoded_mb;
    std::printf("peak resident memory: %.1f MB = %.2f x the decoded music  (at most %.1f: %s)\n", show.peak_resident_mb,
                memory_ratio, memory_target, verdict(memory_ratio <= memory_target));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--show") == 0) return run_show(argc, argv);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';
    return report(self);
}
