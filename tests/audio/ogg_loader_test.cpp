/*
 * Checks the Ogg loader against two references: the signal that was encoded, compared by
 * signal-to-noise ratio because Vorbis is lossy, and a plain libvorbisfile decode of the same
 * bytes, compared sample for sample. Signals are encoded in memory and passed to
 * decode_ogg_vorbis, or to load_ogg_samples through a stream. Several thread counts are tried on
 * the same bytes, as the count must not change the result. Damaged, chained and foreign input is
 * covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "audio/sample_loaders.h"
#include "fixtures.h"

namespace {

using fixtures::Bytes;

const double pi = 3.141592653589793;

// Signal-to-noise ratio of `decoded` against `original` on one channel, in dB.
double snr_db(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded, int channels,
              int channel) {
    double signal = 0, noise = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < original.size(); i += static_cast<std::size_t>(channels)) {
        // decoded must be at least as long as original, since the index is not checked.
        const double d = static_cast<double>(decoded[i]) - original[i];
        signal += static_cast<double>(original[i]) * original[i];
        noise += d * d;
    }
    // The floor of 1.0 avoids dividing by zero when both are equal. A signal with 100 times the
    // noise's energy gives 20 dB.
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

struct KnownSignal {
    int channels;
    long rate;
    long frames;
};

class OggKnownSignal : public ::testing::TestWithParam<KnownSignal> {};

TEST_P(OggKnownSignal, DecodesToTheEncodedLengthRateAndSignal) {
    const KnownSignal k = GetParam();
    const auto original = fixtures::make_signal(k.channels, k.frames, [&](long i, int c) {
        const double t = static_cast<double>(i) / static_cast<double>(k.rate);
        // Each channel has its own pitch and loudness, so swapped or mixed channels would fail the
        // ratio check below.
        return static_cast<std::int16_t>(std::lround((c == 0 ? 16000.0 : 8000.0) * std::sin(2 * pi * (c == 0 ? 440 : 1000) * t)));
    });
    const Bytes bytes = fixtures::encode_ogg_vorbis(original, k.channels, k.rate, 0.5f);
    // Empty means that the encoder refused these settings.
    ASSERT_FALSE(bytes.empty());

    SampleBuffer out;
    Ref<Stream> stream = new MemoryStream(bytes.data(), static_cast<Int>(bytes.size()));
    ASSERT_TRUE(load_ogg_samples(stream, out));
    EXPECT_EQ(out.rate, k.rate);
    EXPECT_EQ(out.channels, k.channels);
    ASSERT_EQ(out.frames(), k.frames) << "Vorbis keeps the exact length";
    // Above 20 dB the error holds less than a hundredth of the signal's energy.
    for (int c = 0; c < k.channels; ++c) EXPECT_GT(snr_db(original, out.samples, k.channels, c), 20.0) << "channel " << c;
}

// 1.5 seconds of stereo, a mono file at half that rate, and 1000 frames, which the encoder gets in
// a single write as it takes up to 1024.
INSTANTIATE_TEST_SUITE_P(Formats, OggKnownSignal,
                         ::testing::Values(KnownSignal{2, 44100, 66150}, KnownSignal{1, 22050, 30000},
                                           KnownSignal{2, 48000, 1000}));

// A 20-second stereo file and a 12-second mono file at 32 kHz, made once.
class OggSections : public ::testing::Test {
protected:
    // The tests share these files, so one that damages the bytes works on a copy.
    static void SetUpTestSuite() {
        stereo_ = new Bytes(fixtures::encode_ogg_vorbis(fixtures::music_like_signal(2, 44100, 20 * 44100), 2, 44100));
        mono_ = new Bytes(fixtures::encode_ogg_vorbis(fixtures::music_like_signal(1, 32000, 12 * 32000), 1, 32000));
    }
    static void TearDownTestSuite() {
        delete stereo_;
        delete mono_;
    }
    static Bytes* stereo_;
    static Bytes* mono_;
};

Bytes* OggSections::stereo_ = nullptr;
Bytes* OggSections::mono_ = nullptr;

// The plain decode sets the rule for failure as well: where it cannot open the file or gives no
// samples, the loader must return false.
void expect_same_as_plain_decode(const Bytes& bytes, Int threads) {
    const fixtures::PlainDecode plain = fixtures::plain_ov_read_decode(bytes);
    SampleBuffer out;
    const bool loaded = decode_ogg_vorbis(bytes.data(), bytes.size(), out, threads);
    if (!plain.opened || plain.samples.empty()) {
        EXPECT_FALSE(loaded) << threads << " threads";
        return;
    }
    // A failed ASSERT leaves just this helper; the calling test goes on with its next thread
    // count.
    ASSERT_TRUE(loaded) << threads << " threads";
    EXPECT_EQ(out.rate, plain.rate);
    EXPECT_EQ(out.channels, plain.channels);
    // Sizes are compared first because std::mismatch gets no end for the second range.
    ASSERT_EQ(out.samples.size(), plain.samples.size()) << threads << " threads";
    // Report the first difference rather than a dump of millions of samples.
    const auto diff = std::mismatch(out.samples.begin(), out.samples.end(), plain.samples.begin());
    EXPECT_TRUE(diff.first == out.samples.end())
        << threads << " threads: first difference at sample " << (diff.first - out.samples.begin());
}

TEST_F(OggSections, EveryThreadCountGivesThePlainDecodeByteForByte) {
    for (Int threads : {1, 2, 3, 5, 8, 0}) {
        expect_same_as_plain_decode(*stereo_, threads);
        expect_same_as_plain_decode(*mono_, threads);
    }
}

TEST_F(OggSections, DamagedFilesGiveThePlainDecodeToo) {
    const Bytes& good = *stereo_;
    Bytes flipped = good;
    // XOR with a nonzero value changes each of the 64 bytes, while the file keeps its length.
    for (std::size_t i = flipped.size() / 3; i < flipped.size() / 3 + 64; ++i) flipped[i] ^= 0x5A;
    Bytes holed = good;
    // Taking 5000 bytes out shifts everything after them, so the decoder has to find the next page
    // again.
    holed.erase(holed.begin() + static_cast<long>(holed.size() / 2), holed.begin() + static_cast<long>(holed.size() / 2 + 5000));
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"cut in half", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"bytes flipped", flipped},
        {"bytes missing", holed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Int threads : {1, 4}) expect_same_as_plain_decode(c.bytes, threads);
    }
}

TEST(OggLoader, RefusesWhatIsNoVorbis) {
    const Bytes wav = fixtures::wav_file({}, {1, 2, 3, 4});
    // Starts with the OggS mark, so a check of the first four bytes alone would let it through.
    const Bytes pages = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 30};
    const Bytes header_only = [] {
        Bytes b = fixtures::encode_ogg_vorbis(std::vector<std::int16_t>(2000, 0), 1, 44100);
        // 60 bytes of a real file are too few for the three headers a decoder needs.
        b.resize(60);
        return b;
    }();
    for (const Bytes* bytes : {&wav, &pages, &header_only}) {
        SampleBuffer out;
        EXPECT_FALSE(decode_ogg_vorbis(bytes->data(), bytes->size(), out));
    }
    SampleBuffer out;
    EXPECT_FALSE(decode_ogg_vorbis(nullptr, 0, out));
}

// A chained file plays its links in order, from the first. Opening one leaves
// libvorbisfile at its last link (a plain ov_read loop right after opening
// gives only that link), so decoding from there lost the first.
TEST(OggLoader, ChainedFileDecodesEveryLinkInOrder) {
    const auto first = fixtures::music_like_signal(2, 44100, 3000);
    const auto second = fixtures::music_like_signal(2, 44100, 5000);
    // Serials 1 and 2 differ, as the links of a chain must.
    Bytes chained = fixtures::encode_ogg_vorbis(first, 2, 44100, 0.4f, 0, 1);
    const Bytes tail = fixtures::encode_ogg_vorbis(second, 2, 44100, 0.4f, 0, 2);
    chained.insert(chained.end(), tail.begin(), tail.end());

    SampleBuffer one_pass, sections;
    ASSERT_TRUE(decode_ogg_vorbis(chained.data(), chained.size(), one_pass, 1));
    ASSERT_TRUE(decode_ogg_vorbis(chained.data(), chained.size(), sections, 4));
    // 3000 + 5000; a lost link would leave 5000 or 3000.
    ASSERT_EQ(one_pass.frames(), 8000);
    EXPECT_TRUE(sections.samples == one_pass.samples);
    // The first link comes first: its samples are the first signal's.
    const std::vector<std::int16_t> head(one_pass.samples.begin(), one_pass.samples.begin() + 6000);
    // head holds 3000 frames of 2 samples, the exact length of first, as snr_db requires.
    EXPECT_GT(snr_db(first, head, 2, 0), 10.0);
}

TEST(OggLoader, ReadsFromAFileStreamAsFromMemory) {
    const auto signal = fixtures::music_like_signal(2, 44100, 5000);
    const Bytes bytes = fixtures::encode_ogg_vorbis(signal, 2, 44100);
    const std::string path = ::testing::TempDir() + "ogg_loader_file_stream.ogg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing writes out what stdio still buffers, so the stream below sees the whole file.
    std::fclose(file);

    Ref<Stream> stream = open_stream(string_from_cstring(path.c_str()), true, false);
    ASSERT_NE(stream.get(), NullObject);
    SampleBuffer from_file;
    ASSERT_TRUE(load_ogg_samples(stream, from_file));
    EXPECT_EQ(from_file.samples, fixtures::plain_ov_read_decode(bytes).samples);
    std::remove(path.c_str());
}

// The show's own track, when the media are in place.
TEST(OggLoader, ShowTrackDecodesWholeAndAsThePlainDecode) {
    const std::string path = std::string(ORVALLINE_MEDIA_DIR) + "/turbogirl.ogg";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there yet";
    const Bytes bytes = fixtures::read_file(path);
    SampleBuffer out;
    ASSERT_TRUE(decode_ogg_vorbis(bytes.data(), bytes.size(), out));
    EXPECT_EQ(out.rate, 44100);
    EXPECT_EQ(out.channels, 2);
    // About 162.5 seconds at 44100 Hz. The count is exact, so a single frame lost or doubled
    // shows.
    EXPECT_EQ(out.frames(), 7166544);
    expect_same_as_plain_decode(bytes, 0);
    expect_same_as_plain_decode(bytes, 8);
}

}  // namespace
