/*
 * Builds WAV files with the fixtures, loads them from memory and compares samples, rate and
 * channels, or expects a refusal. The accepted files cover both sample widths, several chunk
 * orders and data cut short. The refused ones come from breaking a good file, its format or its
 * chunk list.
 */
#include <gtest/gtest.h>

#include "audio/sample_loaders.h"
#include "fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Chunk;
using fixtures::WavFormat;

bool load(const Bytes& bytes, SampleBuffer& out) {
    Ref<Stream> stream = new MemoryStream(bytes.data(), static_cast<Int>(bytes.size()));
    return load_wav_samples(stream, out);
}

TEST(WavLoader, SixteenBitSamplesComeOutAsTheyAre) {
    // Both ends of the range and values of either sign; six samples divide evenly into mono or
    // stereo frames.
    const std::vector<std::int16_t> samples{0, -1, 32767, -32768, 1234, -4321};
    for (int channels : {1, 2}) {
        SampleBuffer out;
        ASSERT_TRUE(load(fixtures::wav_file({1, channels, 22050, 16}, samples), out)) << channels;
        EXPECT_EQ(out.rate, 22050);
        EXPECT_EQ(out.channels, channels);
        EXPECT_EQ(out.samples, samples);
        EXPECT_EQ(out.frames(), 6 / channels);
    }
}

TEST(WavLoader, EightBitSamplesAreCentredOn128) {
    for (int channels : {1, 2}) {
        const Bytes bytes = fixtures::riff_wave(
            {fixtures::format_chunk({1, channels, 8000, 8}), fixtures::data_chunk_8bit({128, 0, 255, 129})});
        SampleBuffer out;
        ASSERT_TRUE(load(bytes, out)) << channels;
        EXPECT_EQ(out.channels, channels);
        // Each byte b becomes (b - 128) * 256: 128 gives 0, 0 gives -32768 and 255 gives 127 * 256
        // = 32512.
        EXPECT_EQ(out.samples, (std::vector<std::int16_t>{0, -32768, 32512, 256}));
    }
}

TEST(WavLoader, WalksPastOtherChunksInAnyOrder) {
    const std::vector<std::int16_t> samples{10, 20, 30, 40};
    Chunk format = fixtures::format_chunk({1, 2, 44100, 16});
    Chunk extended = format;
    extended.body.insert(extended.body.end(), {0, 0});  // a cbSize field
    const Chunk odd_list{"LIST", {'a', 'b', 'c'}};      // odd size: a pad byte follows
    const Chunk data = fixtures::data_chunk(samples);
    // With data before fmt, the sample layout is not yet known when the data is met, so it can
    // only be interpreted later. A pad byte left unskipped would put the next header one byte off.
    const std::vector<std::vector<Chunk>> layouts{
        {odd_list, format, data},
        {format, odd_list, data},
        {data, format},
        {extended, data},
    };
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        SampleBuffer out;
        ASSERT_TRUE(load(fixtures::riff_wave(layouts[i]), out)) << "layout " << i;
        EXPECT_EQ(out.samples, samples) << "layout " << i;
    }
}

TEST(WavLoader, DataRunningPastTheEndGivesTheWholeFramesThatAreThere) {
    Chunk data = fixtures::data_chunk({1, 2, 3, 4, 5});  // two stereo frames and half of one
    // The file holds 10 data bytes and a stereo frame takes 4, so 8 bytes count and the fifth
    // sample is dropped.
    data.declared_size = 4000;
    SampleBuffer out;
    ASSERT_TRUE(load(fixtures::riff_wave({fixtures::format_chunk({1, 2, 44100, 16}), data}), out));
    EXPECT_EQ(out.samples, (std::vector<std::int16_t>{1, 2, 3, 4}));
}

TEST(WavLoader, RefusesWhatItCannotPlay) {
    const Chunk data = fixtures::data_chunk({1, 2, 3, 4});
    const Bytes good = fixtures::riff_wave({fixtures::format_chunk({}), data});
    Chunk short_format = fixtures::format_chunk({});
    // The bits field is the last 2 of the 16 bytes, so 14 leave it out.
    short_format.body.resize(14);
    // An empty body that claims 4294967280 bytes: added to offset 20 in 32 bits, that wraps to 4,
    // back inside the file.
    Chunk huge = {"junk", {}, 0xFFFFFFF0};
    Bytes not_riff = good;
    not_riff[0] = 'X';
    Bytes not_wave = good;
    // Byte 8 follows the 4-byte id and the 4-byte size.
    not_wave[8] = 'X';
    // The cut at 30 leaves 10 of the 16 fmt bytes after 12 + 8 bytes of headers.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 10)},
        {"not RIFF", not_riff},
        {"not WAVE", not_wave},
        {"no fmt chunk", fixtures::riff_wave({data})},
        {"no data chunk", fixtures::riff_wave({fixtures::format_chunk({})})},
        {"float samples", fixtures::riff_wave({fixtures::format_chunk({3, 2, 44100, 32}), data})},
        {"24-bit samples", fixtures::riff_wave({fixtures::format_chunk({1, 2, 44100, 24}), data})},
        {"three channels", fixtures::riff_wave({fixtures::format_chunk({1, 3, 44100, 16}), data})},
        {"no channels", fixtures::riff_wave({fixtures::format_chunk({1, 0, 44100, 16}), data})},
        {"rate 0", fixtures::riff_wave({fixtures::format_chunk({1, 2, 0, 16}), data})},
        {"absurd rate", fixtures::riff_wave({fixtures::format_chunk({1, 2, 4000000000L, 16}), data})},
        {"block align off", fixtures::riff_wave({fixtures::format_chunk({1, 2, 44100, 16, 3}), data})},
        {"fmt chunk too short", fixtures::riff_wave({short_format, data})},
        {"fmt cut off by the end", Bytes(good.begin(), good.begin() + 30)},
        {"chunk larger than the file", fixtures::riff_wave({huge, fixtures::format_chunk({}), data})},
    };
    for (const auto& c : cases) {
        SampleBuffer out;
        // EXPECT rather than ASSERT, so one accepted file does not hide the cases after it.
        EXPECT_FALSE(load(c.bytes, out)) << c.name;
    }
}

}  // namespace
