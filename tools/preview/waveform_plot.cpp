// waveform_plot IN.ogg OUT.png [WIDTH [HEIGHT]]
// Decodes an Ogg Vorbis file and draws each channel's min/max envelope per column,
// with a grid line every 10 s and marks at -3 dBFS and full scale. Prints the
// length, the peak and the number of clipped samples.
#include "preview_image.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Decodes the whole file into memory before drawing, because the time-to-column mapping needs the
// final frame count and the statistics need all the samples. Returns 2 for missing arguments and 1
// when opening or saving fails.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN.ogg OUT.png [WIDTH [HEIGHT]]\n", argv[0]);
        return 2;
    }
    const int width = argc > 3 ? std::atoi(argv[3]) : 1600;
    const int height = argc > 4 ? std::atoi(argv[4]) : 400;
    OggVorbis_File file;
    if (ov_fopen(argv[1], &file) != 0) {
        std::fprintf(stderr, "cannot open %s as Ogg Vorbis\n", argv[1]);
        return 1;
    }
    const vorbis_info* info = ov_info(&file, -1);
    const int channels = info->channels;
    const long rate = info->rate;
    const ogg_int64_t total = ov_pcm_total(&file, -1);

    std::vector<short> samples;
    samples.reserve(static_cast<std::size_t>(total) * channels);
    char buffer[8192];
    int section = 0;
    long got;
    // Asks for little-endian, 16-bit signed samples, interleaved by channel. The result counts
    // bytes, not samples: 4096 bytes of stereo are 2048 shorts, or 1024 frames.
    while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        const short* s = reinterpret_cast<const short*>(buffer);
        samples.insert(samples.end(), s, s + got / 2);
    }
    // The info pointer belongs to the file handle, so channels and rate were copied out before
    // this call.
    ov_clear(&file);
    const std::size_t frames = samples.size() / channels;

    PreviewImage image = preview_image_make(width, height, {12, 14, 24, 255});
    const int lane = height / channels;
    for (int c = 0; c < channels; ++c) {
        const int mid = c * lane + lane / 2;
        // Leaves a 4-pixel margin inside the lane. With height 400 and two channels, lane is 200,
        // the centres are 100 and 300, full is 96 and the -3 dB offset is 67.
        const int full = lane / 2 - 4;
        const int minus3db = static_cast<int>(full * std::pow(10.0, -3.0 / 20.0));
        for (int sign : {-1, 1}) {
            preview_image_fill_rect(image, 0, mid + sign * full, width, mid + sign * full + 1, {150, 40, 40, 255});
            preview_image_fill_rect(image, 0, mid + sign * minus3db, width, mid + sign * minus3db + 1, {90, 90, 40, 255});
        }
        for (long t = 0; t * rate < static_cast<long>(frames); t += 10) {
            // A 60 s file at width 1600 puts the 10 s line at x = 266.
            const int x = static_cast<int>(static_cast<double>(t) * rate * width / frames);
            preview_image_fill_rect(image, x, c * lane, x + 1, (c + 1) * lane, {45, 50, 80, 255});
        }
        for (int x = 0; x < width; ++x) {
            // One column's end is the next one's begin, so no frame is skipped or counted twice:
            // 10 frames over 4 columns split at 0, 2, 5, 7, 10. With fewer frames than columns,
            // some ranges are empty.
            const std::size_t begin = frames * x / width, end = frames * (x + 1) / width;
            // Starting both at 0 keeps the bar touching the centre line, even for an empty range.
            int lo = 0, hi = 0;
            double energy = 0;
            for (std::size_t f = begin; f < end; ++f) {
                const int v = samples[f * channels + c];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                energy += static_cast<double>(v) * v;
            }
            const double rms = end > begin ? std::sqrt(energy / (end - begin)) : 0;
            const int rms_px = static_cast<int>(rms * full / 32768);
            // y grows downwards, so positive peaks are subtracted from mid. The + 1 offsets the
            // exclusive end, leaving silence one pixel tall.
            preview_image_fill_rect(image, x, mid - hi * full / 32768, x + 1, mid - lo * full / 32768 + 1, {70, 160, 230, 255});
            // Drawn after the envelope so the RMS band stays visible on top.
            preview_image_fill_rect(image, x, mid - rms_px, x + 1, mid + rms_px + 1, {170, 230, 255, 255});
        }
    }
    int peak = 0;
    long clipped = 0;
    for (short s : samples) {
        // Widening to int lets -32768 give 32768, which prints as 0.00 dBFS. The floor of 1 in the
        // printout keeps silence away from log10(0), showing -90.31.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        clipped += (s == 32767 || s == -32768);
    }
    std::string error;
    if (!preview_image_save_png(argv[2], image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d channels, %ld Hz, %lld frames (%.2f s), peak %d (%.2f dBFS), %ld clipped samples\n", argv[1],
                channels, rate, static_cast<long long>(total), static_cast<double>(total) / rate, peak,
                20.0 * std::log10(std::max(peak, 1) / 32768.0), clipped);
    return 0;
}
