// RIFF WAVE, PCM 8/16-bit, mono or stereo.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/sample_loaders.h"
#include "runtime/unit.h"

namespace {

// The top byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 would
// reach an int's sign bit. Bytes 44 AC 00 00 (hex) give 44100.
std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool read_exactly(Stream* stream, unsigned char* buffer, Int count) { return stream->read(buffer, count) == count; }

constexpr std::uint16_t format_pcm = 1;

}  // namespace

bool load_wav_samples(Stream* stream, SampleBuffer& out) {
    unsigned char header[12];
    if (!read_exactly(stream, header, 12)) return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;

    // Walk the chunks within the stream's bytes; the RIFF size is not trusted.
    const std::int64_t end = stream->size();
    bool have_format = false;
    std::uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
    std::uint32_t rate = 0;
    std::int64_t data_offset = -1, data_size = 0;
    // Each step moves on by at least the 8 header bytes, so a chunk of size 0 cannot stall the
    // walk. The 64-bit sums hold any 32-bit chunk size without wrapping.
    for (std::int64_t at = stream->position(); at + 8 <= end;) {
        unsigned char chunk[8];
        if (stream->seek(static_cast<Int>(at)) != at || !read_exactly(stream, chunk, 8)) return false;
        const std::int64_t body = at + 8;
        const std::int64_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            // Longer format chunks are accepted; the step at the loop's end skips what follows
            // these 16 bytes.
            if (size < 16 || body + 16 > end || !read_exactly(stream, fmt, 16)) return false;
            format = le16(fmt);
            channels = le16(fmt + 2);
            rate = le32(fmt + 4);
            block_align = le16(fmt + 12);
            bits = le16(fmt + 14);
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && data_offset < 0) {
            // Only the place is noted, because the data may come before the format that tells how
            // to read it. The first data chunk wins.
            data_offset = body;
            data_size = std::min(size, end - body);
        }
        if (have_format && data_offset >= 0) break;
        // A size of 5 moves on by 6.
        at = body + size + (size & 1);  // chunks are padded to an even size
    }
    if (!have_format || data_offset < 0) return false;
    if (format != format_pcm || (bits != 8 && bits != 16) || !is_loadable_format(rate, channels)) return false;
    // 16-bit stereo needs 2 * 16 / 8 = 4. With the checks above, this also keeps the divisor below
    // from being zero.
    if (block_align != channels * bits / 8) return false;

    // Rounds down, dropping a partial last frame: 403 bytes at 4 per frame give 100 frames.
    const std::int64_t frames = data_size / block_align;
    const auto count = static_cast<std::size_t>(frames * channels);
    if (stream->seek(static_cast<Int>(data_offset)) != data_offset) return false;

    // `out` is untouched until here; a read that fails below leaves it changed.
    out.rate = static_cast<Int>(rate);
    out.channels = channels;
    out.samples.assign(count, 0);
    if (bits == 16) {
        const Int bytes = static_cast<Int>(count * 2);
        if (!read_exactly(stream, reinterpret_cast<unsigned char*>(out.samples.data()), bytes)) return false;
        if constexpr (std::endian::native == std::endian::big) {
            for (auto& sample : out.samples) {
                const auto u = static_cast<std::uint16_t>(sample);
                sample = static_cast<std::int16_t>((u >> 8) | (u << 8));
            }
        }
    } else {
        std::vector<unsigned char> bytes(count);
        if (!read_exactly(stream, bytes.data(), static_cast<Int>(count))) return false;
        // 8-bit PCM is unsigned with its zero at 128.
        for (std::size_t i = 0; i < count; ++i) out.samples[i] = static_cast<std::int16_t>((bytes[i] - 128) * 256);
    }
    return true;
}

Int unit_init_wav_loader() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_audio();
    register_sample_loader(load_wav_samples);
    return 0;
}
