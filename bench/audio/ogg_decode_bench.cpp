// Decode time of a 160-second Ogg Vorbis track: the platform's loader, in one
// pass and in sections on several threads, against libvorbisfile's own plain
// ov_read loop on the same bytes.
//
//     ogg_decode_bench [rounds]      (default 9)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <vorbis/vorbisfile.h>

#include <cstring>

#include "audio/sample_loaders.h"
#include "fixtures.h"
#include "track.h"

namespace {

struct Timing {
    double fastest;
    double median;
};

// Runs every body once per round, in turn, so that a change of machine load
// falls on all of them alike. The fastest round is the one least disturbed
// by other work on the machine; the ratios use it.
std::vector<Timing> time_ms(int rounds, const std::vector<std::function<void()>>& bodies) {
    std::vector<std::vector<double>> times(bodies.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            bodies[i]();
            times[i].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::vector<Timing> timings;
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        timings.push_back({t.front(), t[t.size() / 2]});
    }
    return timings;
}

// The pure decode: ov_read into one small buffer whose content is dropped.
std::size_t decode_and_drop(const std::vector<unsigned char>& bytes) {
    fixtures::MemoryOgg source{bytes.data(), bytes.size()};
    OggVorbis_File file;
    if (fixtures::open_memory_ogg(source, file) != 0) return 0;
    char buffer[4096];
    int section = 0;
    std::size_t total = 0;
    for (long got; (got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) != 0;) {
        if (got > 0) total += static_cast<std::size_t>(got);
    }
    ov_clear(&file);
    return total / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const BenchTrack track = bench_track();
    std::printf("track: %s (%zu bytes)\n", track.path.c_str(), track.bytes.size());

    const std::size_t samples = decode_and_drop(track.bytes);
    auto ours = [&](Int threads) {
        return [&, threads] {
            SampleBuffer out;
            if (!decode_ogg_vorbis(track.bytes.data(), track.bytes.size(), out, threads) || out.samples.size() != samples) {
                std::fprintf(stderr, "decode failed or gave another length\n");
                std::exit(1);
            }
        };
    };
    const std::vector<Timing> ms = time_ms(rounds, {
        [&] { (void)decode_and_drop(track.bytes); },
        [&] { (void)fixtures::plain_ov_read_decode(track.bytes); },
        ours(1),
        ours(0),
    });
    std::printf("decoded: %zu samples (%.1f MB), hardware threads: %u, rounds: %d\n", samples,
                static_cast<double>(samples) * 2 / 1e6, std::thread::hardware_concurrency(), rounds);
    const char* names[] = {"ov_read loop, output dropped", "ov_read loop into a vector", "loader, one pass",
                           "loader, sections on threads"};
    std::printf("%-30s %10s %10s %8s\n", "", "fastest", "median", "ratio");
    for (std::size_t i = 0; i < ms.size(); ++i) {
        std::printf("%-30s %7.1f ms %7.1f ms %8.3f\n", names[i], ms[i].fastest, ms[i].median, ms[i].fastest / ms[0].fastest);
    }
    std::printf("targets: one pass <= 1.05, sections well below 1 (the ratios are to the first line)\n");
    return 0;
}
