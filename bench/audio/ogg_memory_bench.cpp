// Peak memory of loading a 160-second track, in a process of its own: the
// rise of VmHWM over the resident size before the load, against the size of
// the decoded samples.
//
//     ogg_memory_bench loader [threads]   the Ogg loader alone (0: automatic)
//     ogg_memory_bench sound              load_sound into the mixer, as the show
//                                         does (SDL's disk driver into /dev/null)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <vorbis/vorbisfile.h>

#include "audio/sample_loaders.h"
#include "streams/embedded.h"
#include "track.h"

namespace {

// A field of /proc/self/status in kB.
long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line[length] == ':') return std::atol(line.c_str() + length + 1);
    }
    return -1;
}

// The size of the track as 16-bit stereo, read from its last granule.
std::size_t stereo_bytes(const BenchTrack& track) {
    OggVorbis_File file;
    if (ov_fopen(track.path.c_str(), &file) != 0) return 0;
    const auto frames = static_cast<std::size_t>(ov_pcm_total(&file, -1));
    ov_clear(&file);
    return frames * 4;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "loader";
    const Int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    const BenchTrack track = bench_track();
    if (mode == "sound") {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        unit_init_stream_protocols();
        unit_init_ogg_loader();
        unit_init_mixer_audio();
        register_embedded_file("track.ogg"_s, track.bytes.data(), static_cast<Int>(track.bytes.size()));
    }
    const long before = status_kb("VmRSS");
    std::size_t decoded = 0;
    Ref<Sound> sound;
    SampleBuffer out;
    if (mode == "sound") {
        sound = load_sound("incbin::track.ogg"_s, 0);
        if (!sound) return 1;
        decoded = stereo_bytes(track);  // the mixer keeps 16-bit stereo
    } else {
        if (!decode_ogg_vorbis(track.bytes.data(), track.bytes.size(), out, threads)) return 1;
        decoded = out.samples.size() * 2;
    }
    const long peak = status_kb("VmHWM");
    const double rise = static_cast<double>(peak - before) * 1024;
    std::printf("%s%s: decoded %.1f MB, peak rise %.1f MB, ratio %.2f (samples plus at most one copy: <= 2)\n",
                mode.c_str(), mode == "loader" ? (threads == 1 ? ", one pass" : ", sections") : "",
                static_cast<double>(decoded) / 1e6, rise / 1e6, rise / static_cast<double>(decoded));
    return 0;
}
