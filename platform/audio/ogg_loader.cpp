// Ogg Vorbis through libvorbisfile, decoded whole into 16-bit samples.
//
// The decoded track goes straight into one buffer of its final size. A long
// track is decoded in sections on several threads: each thread opens its own
// OggVorbis_File on the same bytes, seeks to its section's first sample
// (ov_pcm_seek is sample-exact and decodes the packets that overlap into it)
// and decodes exactly its frames into its slice of the buffer. Any trouble in
// a section (a hole, an error, a section that ends early) sends the whole
// track through the one-pass decode instead, so the result is always that
// of the one-pass decode.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/sample_loaders.h"
#include "runtime/unit.h"

namespace {

// Decoded tracks above this size are refused (about 100 minutes of stereo at
// 44.1 kHz): a corrupt last page can claim any length.
constexpr std::int64_t max_decoded_bytes = std::int64_t{1} << 30;
constexpr unsigned max_threads = 8;
// A section shorter than this does not pay for opening another decoder.
constexpr std::int64_t min_section_frames = std::int64_t{1} << 18;

// The file's bytes with a read position of its own, one per decoder.
struct ByteSource {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t position = 0;
};

std::size_t source_read(void* buffer, std::size_t size, std::size_t count, void* data) {
    auto* source = static_cast<ByteSource*>(data);
    if (size == 0) return 0;
    const std::size_t wanted = std::min(count, (source->size - source->position) / size);
    if (wanted == 0) return 0;
    std::memcpy(buffer, source->bytes + source->position, wanted * size);
    source->position += wanted * size;
    return wanted;
}

int source_seek(void* data, ogg_int64_t offset, int whence) {
    auto* source = static_cast<ByteSource*>(data);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(source->position);
    else if (whence == SEEK_END) base = static_cast<std::int64_t>(source->size);
    else if (whence != SEEK_SET) return -1;
    const std::int64_t target = base + offset;
    if (target < 0 || target > static_cast<std::int64_t>(source->size)) return -1;
    source->position = static_cast<std::size_t>(target);
    return 0;
}

long source_tell(void* data) { return static_cast<long>(static_cast<ByteSource*>(data)->position); }

constexpr ov_callbacks source_callbacks{source_read, source_seek, nullptr, source_tell};

// One decoder over its own view of the bytes.
class Decoder {
public:
    Decoder(const unsigned char* bytes, std::size_t size) : source_{bytes, size} {
        open_ = ov_open_callbacks(&source_, &file_, nullptr, 0, source_callbacks) == 0;
    }
    ~Decoder() {
        if (open_) ov_clear(&file_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool is_open() const { return open_; }
    OggVorbis_File* file() { return &file_; }

    struct Result {
        std::int64_t frames = 0;
        bool clean = true;  // no hole and no error on the way
    };

    // Decodes up to `frames` frames from the current position into `out`.
    // Holes are skipped; an error ends the decode there.
    Result decode(std::int16_t* out, std::int64_t frames, int channels) {
        Result result;
        const std::int64_t frame_bytes = 2 * channels;
        auto* cursor = reinterpret_cast<char*>(out);
        std::int64_t left = frames * frame_bytes;
        constexpr int big_endian = std::endian::native == std::endian::big ? 1 : 0;
        while (left > 0) {
            int section = 0;
            const int want = static_cast<int>(std::min<std::int64_t>(left, 1 << 16));
            const long got = ov_read(&file_, cursor, want, big_endian, 2, 1, &section);
            if (got == 0) break;
            if (got < 0) {
                result.clean = false;
                if (got == OV_HOLE) continue;
                break;
            }
            cursor += got;
            left -= got;
        }
        result.frames = frames - left / frame_bytes;
        return result;
    }

private:
    ByteSource source_;
    OggVorbis_File file_{};
    bool open_ = false;
};

unsigned automatic_thread_count(std::int64_t frames) {
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), max_threads));
    const std::int64_t sections = std::max<std::int64_t>(1, frames / min_section_frames);
    return static_cast<unsigned>(std::min<std::int64_t>(cores, sections));
}

// Decodes [first, first + frames) with its own decoder; true when all of it
// came out clean.
bool decode_section(const unsigned char* bytes, std::size_t size, std::int64_t first, std::int64_t frames,
                    int channels, std::int16_t* out) {
    Decoder decoder(bytes, size);
    if (!decoder.is_open() || (first > 0 && ov_pcm_seek(decoder.file(), first) != 0)) return false;
    const Decoder::Result result = decoder.decode(out, frames, channels);
    return result.clean && result.frames == frames;
}

bool decode_in_sections(const unsigned char* bytes, std::size_t size, std::int64_t total, int channels,
                        unsigned count, std::int16_t* out) {
    std::vector<char> ok(count, 0);
    std::vector<std::thread> workers;
    workers.reserve(count);
    auto section = [&](unsigned k) {
        const std::int64_t first = total * k / count;
        const std::int64_t next = total * (k + 1) / count;
        ok[k] = decode_section(bytes, size, first, next - first, channels, out + first * channels);
    };
    try {
        for (unsigned k = 1; k < count; ++k) workers.emplace_back(section, k);
    } catch (const std::system_error&) {
        // No more threads: this thread takes the sections that got none.
    }
    for (auto k = static_cast<unsigned>(workers.size() + 1); k < count; ++k) section(k);
    section(0);
    for (std::thread& worker : workers) worker.join();
    return std::all_of(ok.begin(), ok.end(), [](char good) { return good != 0; });
}

}  // namespace

bool decode_ogg_vorbis(const unsigned char* bytes, std::size_t size, SampleBuffer& out, Int threads) {
    Decoder decoder(bytes, size);
    if (!decoder.is_open()) return false;
    OggVorbis_File* file = decoder.file();

    // Every link of a chained file must share the first one's format.
    const vorbis_info* info = ov_info(file, 0);
    if (!info || !is_loadable_format(info->rate, info->channels)) return false;
    const long links = ov_streams(file);
    for (long link = 1; link < links; ++link) {
        const vorbis_info* other = ov_info(file, static_cast<int>(link));
        if (!other || other->rate != info->rate || other->channels != info->channels) return false;
    }
    const int channels = info->channels;
    const std::int64_t total = ov_pcm_total(file, -1);
    if (total <= 0 || total * channels * 2 > max_decoded_bytes) return false;

    out.rate = static_cast<Int>(info->rate);
    out.channels = channels;
    out.samples.assign(static_cast<std::size_t>(total * channels), 0);

    unsigned count = threads > 0 ? static_cast<unsigned>(threads) : automatic_thread_count(total);
    count = static_cast<unsigned>(std::min<std::int64_t>(count, total));
    if (links != 1) count = 1;  // sections would cross links
    if (count > 1 && decode_in_sections(bytes, size, total, channels, count, out.samples.data())) return true;

    // One pass from the start; the sections had decoders of their own, so
    // this one has neither seeked nor read. Opening a chained file leaves
    // libvorbisfile at the start of its last link, so go back to the first.
    if (links != 1 && ov_pcm_seek(file, 0) != 0) return false;
    const Decoder::Result result = decoder.decode(out.samples.data(), total, channels);
    if (result.frames == 0) return false;
    out.samples.resize(static_cast<std::size_t>(result.frames * channels));
    return true;
}

bool load_ogg_samples(Stream* stream, SampleBuffer& out) {
    // Decoders need random access of their own, so they work on the bytes:
    // in place for a memory stream, else one copy of the compressed file.
    if (auto* memory = downcast<MemoryStream>(stream)) {
        const Int at = memory->position();
        return decode_ogg_vorbis(memory->bytes() + at, static_cast<std::size_t>(memory->size() - at), out);
    }
    std::vector<unsigned char> bytes;
    if (!read_all(stream, bytes, 0x7FFFFFFF)) return false;
    return decode_ogg_vorbis(bytes.data(), bytes.size(), out);
}

Int unit_init_ogg_loader() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_audio();
    register_sample_loader(load_ogg_samples);
    return 0;
}
