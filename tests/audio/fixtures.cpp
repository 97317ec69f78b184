/*
 * Builds WAV files byte by byte, encodes signals with libvorbis and decodes Ogg bytes with
 * libvorbisfile, so tests can hold a loader to known samples. Chunks are joined by riff_wave, and
 * one may declare a false size to make a broken file. Interleaved 16-bit signals feed both
 * wav_file and encode_ogg_vorbis. Reading back goes through three callbacks that share the
 * position in a MemoryOgg.
 */
#include "fixtures.h"

#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fixtures {

namespace {

// Low byte first whatever the host's byte order; bits above 16 are dropped.
void put16(Bytes& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put32(Bytes& out, unsigned long value) {
    put16(out, static_cast<unsigned>(value & 0xFFFF));
    put16(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

}  // namespace

Chunk format_chunk(const WavFormat& f) {
    Chunk chunk{"fmt ", {}};
    // A negative block_align is worked out: 2 channels of 16 bits give 4 bytes. Other values are
    // written as they stand, so a header can contradict itself.
    const int align = f.block_align >= 0 ? f.block_align : f.channels * f.bits / 8;
    put16(chunk.body, static_cast<unsigned>(f.format));
    put16(chunk.body, static_cast<unsigned>(f.channels));
    put32(chunk.body, static_cast<unsigned long>(f.rate));
    put32(chunk.body, static_cast<unsigned long>(f.rate * align));
    put16(chunk.body, static_cast<unsigned>(align));
    put16(chunk.body, static_cast<unsigned>(f.bits));
    return chunk;
}

Chunk data_chunk(const std::vector<std::int16_t>& samples) {
    Chunk chunk{"data", {}};
    for (std::int16_t s : samples) put16(chunk.body, static_cast<std::uint16_t>(s));
    return chunk;
}

Chunk data_chunk_8bit(const std::vector<std::uint8_t>& samples) { return Chunk{"data", Bytes(samples.begin(), samples.end())}; }

Bytes riff_wave(const std::vector<Chunk>& chunks) {
    Bytes body{'W', 'A', 'V', 'E'};
    for (const Chunk& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        // The size field leaves out the pad byte, and the padding below goes by the real body, not
        // the declared size. A 3-byte body takes 8 + 3 + 1 = 12 bytes but declares 3.
        put32(body, static_cast<unsigned long>(chunk.declared_size >= 0 ? chunk.declared_size : static_cast<long>(chunk.body.size())));
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 == 1) body.push_back(0);
    }
    Bytes out{'R', 'I', 'F', 'F'};
    // Counts everything after this field, pad bytes included: a 16-byte fmt and an 8-byte data
    // body give 4 + 24 + 16 = 44 in a 52-byte file.
    put32(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes wav_file(const WavFormat& format, const std::vector<std::int16_t>& samples) {
    return riff_wave({format_chunk(format), data_chunk(samples)});
}

std::vector<std::int16_t> make_signal(int channels, long frames,
                                      const std::function<std::int16_t(long, int)>& sample) {
    std::vector<std::int16_t> out;
    out.reserve(static_cast<std::size_t>(frames * channels));
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) out.push_back(sample(i, c));
    }
    return out;
}

std::vector<std::int16_t> music_like_signal(int channels, long rate, long frames) {
    const double pi = 3.141592653589793;
    std::uint32_t noise = 12345;
    return make_signal(channels, frames, [&](long i, int c) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        const double drift = 1.0 + 0.2 * std::sin(2 * pi * 0.05 * t + c);
        double v = 0.3 * std::sin(2 * pi * 220.0 * drift * t) + 0.15 * std::sin(2 * pi * 660.0 * drift * t + c) +
                   0.1 * std::sin(2 * pi * 1750.0 * t) * (0.5 + 0.5 * std::sin(2 * pi * 2.0 * t));
        // Wraps at 32 bits from a fixed seed, one step per sample, so the same arguments give the
        // same noise on each run.
        noise = noise * 1664525u + 1013904223u;
        v += 0.05 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
        // The amplitudes add up to at most 0.3 + 0.15 + 0.1 + 0.025 = 0.575, about 18841 here, so
        // the cast cannot overflow.
        return static_cast<std::int16_t>(std::lround(v * 32767.0));
    });
}

Bytes encode_ogg_vorbis(const std::vector<std::int16_t>& samples, int channels, long rate, float quality, long bitrate,
                        int serial) {
    vorbis_info info;
    vorbis_info_init(&info);
    // With a bitrate given, -1 leaves the maximum and minimum open. Either call fails on settings
    // the encoder has no mode for; the caller then gets an empty vector.
    const int setup = bitrate > 0 ? vorbis_encode_init(&info, channels, rate, -1, bitrate, -1)
                                  : vorbis_encode_init_vbr(&info, channels, rate, quality);
    if (setup != 0) {
        vorbis_info_clear(&info);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    Bytes out;
    ogg_page page;
    auto write_page = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    // The three header packets must come first and in this order. Flushing ends their last page,
    // so audio starts on a fresh one.
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    while (ogg_stream_flush(&stream, &page) != 0) write_page();

    const long frames = static_cast<long>(samples.size()) / channels;
    // Runs after each vorbis_analysis_wrote, since one write can yield no block or several.
    // pageout holds packets back until a page is full enough; the flush at the end writes the
    // rest.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) write_page();
            }
        }
    };
    for (long at = 0; at < frames;) {
        const long count = std::min(frames - at, 1024L);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (long i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                buffer[c][i] = static_cast<float>(samples[static_cast<std::size_t>((at + i) * channels + c)]) / 32768.0f;
            }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
        at += count;
    }
    // Writing 0 samples marks the end of the signal, so the encoder releases its last blocks.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) write_page();

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

namespace {

std::size_t memory_read(void* buffer, std::size_t size, std::size_t count, void* data) {
    auto* file = static_cast<MemoryOgg*>(data);
    // Stops at the end of the bytes, where the result is 0 and marks end of file. The subtraction
    // cannot wrap because memory_seek keeps position within size.
    const std::size_t n = std::min(size * count, file->size - file->position);
    std::memcpy(buffer, file->bytes + file->position, n);
    file->position += n;
    return size ? n / size : 0;
}

int memory_seek(void* data, ogg_int64_t offset, int whence) {
    auto* file = static_cast<MemoryOgg*>(data);
    const ogg_int64_t base = whence == SEEK_SET ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(file->position)
                                                  : static_cast<ogg_int64_t>(file->size);
    // Exactly size is allowed, as libvorbisfile seeks to the end to learn the length. A refused
    // seek leaves position unchanged.
    if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(file->size)) return -1;
    file->position = static_cast<std::size_t>(base + offset);
    return 0;
}

long memory_tell(void* data) { return static_cast<long>(static_cast<MemoryOgg*>(data)->position); }

}  // namespace

int open_memory_ogg(MemoryOgg& source, OggVorbis_File& file) {
    // There is no close callback, so ov_clear leaves the source and its bytes to the caller.
    return ov_open_callbacks(&source, &file, nullptr, 0, ov_callbacks{memory_read, memory_seek, nullptr, memory_tell});
}

PlainDecode plain_ov_read_decode(const Bytes& bytes) {
    PlainDecode result;
    MemoryOgg source{bytes.data(), bytes.size()};
    OggVorbis_File file;
    if (open_memory_ogg(source, file) != 0) return result;
    result.opened = true;
    result.rate = ov_info(&file, -1)->rate;
    result.channels = ov_info(&file, -1)->channels;
    char buffer[4096];
    int section = 0;
    // ov_read counts bytes, not samples, and gives 0 at the end: 4096 bytes are 2048 samples.
    // OV_HOLE is itself negative, so it must be tested before the general error case, which keeps
    // what was decoded so far.
    for (long got; (got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) != 0;) {
        if (got == OV_HOLE) continue;
        if (got < 0) break;
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer);
        result.samples.insert(result.samples.end(), samples, samples + got / 2);
    }
    ov_clear(&file);
    return result;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fixtures
