/*
 * Returns the first track it finds, the show's own or one kept by an earlier run, and otherwise
 * encodes one and hands back those bytes directly.
 */
#include "track.h"

#include <cstdio>
#include <filesystem>

#include "fixtures.h"

BenchTrack bench_track() {
    const std::string show_track = std::string(ORVALLINE_MEDIA_DIR) + "/turbogirl.ogg";
    if (std::filesystem::exists(show_track)) return {show_track, fixtures::read_file(show_track)};
    const std::string made = "bench_track_162s.ogg";
    // An existing file is reused by name alone, so new encoding settings need it deleted.
    if (!std::filesystem::exists(made)) {
        std::fprintf(stderr, "%s is not there; encoding a 162.5 s track to %s...\n", show_track.c_str(), made.c_str());
        // 7166544 / 44100 Hz = 162.5 s.
        const long frames = 7166544;
        const auto bytes = fixtures::encode_ogg_vorbis(fixtures::music_like_signal(2, 44100, frames), 2, 44100, 0, 112000);
        std::FILE* file = std::fopen(made.c_str(), "wb");
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return {made, bytes};
    }
    return {made, fixtures::read_file(made)};
}
