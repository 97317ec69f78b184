// The sample loaders behind `load_sound`, for callers that want the decoded
// samples themselves (tests, tools, benchmarks).
//
// Both give 16-bit samples interleaved by channel, at the sound's own rate,
// and accept mono and stereo at 1000..384000 Hz. Bad data, a truncated file or
// a stream that is no sound of theirs gives false, never a crash or an
// allocation out of proportion to the data.
#pragma once

#include <cstddef>

#include "audio/audio.h"

// Ogg Vorbis through libvorbisfile, decoded whole.
bool load_ogg_samples(Stream* stream, SampleBuffer& out);

// The same on a file in memory. A long track is cut into `threads` sections
// decoded at once, each by its own decoder that seeks to its section (0 picks
// the count from the track's length and the machine; 1 decodes in one pass).
// The samples are the same, byte for byte, for every thread count.
bool decode_ogg_vorbis(const unsigned char* bytes, std::size_t size, SampleBuffer& out, Int threads = 0);

// RIFF WAVE with PCM samples of 8 or 16 bits. A data chunk that runs past the
// end of the stream gives the whole frames that are there.
bool load_wav_samples(Stream* stream, SampleBuffer& out);

inline constexpr Int lowest_sample_rate = 1000;
inline constexpr Int highest_sample_rate = 384000;

inline bool is_loadable_format(long rate, int channels) {
    return rate >= lowest_sample_rate && rate <= highest_sample_rate && (channels == 1 || channels == 2);
}
