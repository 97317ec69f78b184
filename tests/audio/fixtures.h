// Sound fixtures made in code: WAV files, Ogg Vorbis files and test signals.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<unsigned char>;

struct WavFormat {
    int format = 1;  // PCM
    int channels = 2;
    long rate = 44100;
    int bits = 16;
    int block_align = -1;  // -1: channels * bits / 8
};

// A RIFF chunk: four-character id and its body (padded to even size on output).
struct Chunk {
    std::string id;
    Bytes body;
    long declared_size = -1;  // -1: the body's size
};

Chunk format_chunk(const WavFormat& format);
// 16-bit samples as little-endian bytes, or 8-bit samples (unsigned) as they are.
Chunk data_chunk(const std::vector<std::int16_t>& samples);
Chunk data_chunk_8bit(const std::vector<std::uint8_t>& samples);
// "RIFF", size, "WAVE", then the chunks in order.
Bytes riff_wave(const std::vector<Chunk>& chunks);
// The usual file: fmt then data.
Bytes wav_file(const WavFormat& format, const std::vector<std::int16_t>& samples);

// Interleaved 16-bit samples made by `sample(frame, channel)`.
std::vector<std::int16_t> make_signal(int channels, long frames,
                                      const std::function<std::int16_t(long frame, int channel)>& sample);
// A few sines per channel whose pitch and loudness drift, like music.
std::vector<std::int16_t> music_like_signal(int channels, long rate, long frames);

// Encodes interleaved samples as Ogg Vorbis: VBR at `quality` when
// `bitrate` is 0, else managed around `bitrate` bits per second. Files with
// different serial numbers can be chained by joining their bytes.
Bytes encode_ogg_vorbis(const std::vector<std::int16_t>& samples, int channels, long rate, float quality = 0.4f,
                        long bitrate = 0, int serial = 20260101);

// Ogg bytes in memory with a read position of their own.
struct MemoryOgg {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t position = 0;
};
// Opens libvorbisfile on them through read, seek and tell callbacks of the
// tests' own, not the loader's: the reference decodes that the loader is held
// to and measured against. `source` must outlive `file`. Returns what
// ov_open_callbacks returns (0 when opened).
int open_memory_ogg(MemoryOgg& source, OggVorbis_File& file);

// libvorbisfile's plain decode loop over the whole file: holes are skipped,
// an error ends it.
struct PlainDecode {
    bool opened = false;
    long rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};
PlainDecode plain_ov_read_decode(const Bytes& bytes);

Bytes read_file(const std::string& path);


}  // namespace fixtures
