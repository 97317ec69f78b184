// The track the audio benchmarks decode: the show's own when it is there,
// else 162.5 seconds of music-like stereo at 44.1 kHz and 112 kbit/s, made
// once and kept in the working directory.
#pragma once

#include <string>
#include <vector>

struct BenchTrack {
    std::string path;
    std::vector<unsigned char> bytes;
};

BenchTrack bench_track();
