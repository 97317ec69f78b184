/*
 * Tests loading and playing sounds from end to end. The suite registers a loader that declines,
 * then the Ogg and WAV loaders, and embeds small files that tests open through "incbin::" paths. A
 * recording driver, swapped in for the global one, captures the decoded samples and the sound and
 * channel pairs that playback passes on. The fixture puts the earlier driver back after each test,
 * so the tests don't depend on their order.
 */
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "fixtures.h"
#include "streams/embedded.h"

namespace {

using fixtures::Bytes;

// Interleaved for two channels: six values make three frames, the first being 100 and -100.
const std::vector<std::int16_t> wav_samples{100, -100, 200, -200, 300, -300};

// Keeps what load_sound hands the driver.
class RecordingDriver : public AudioDriver {
public:
    SampleBuffer last_samples;
    // Starts at -1 so that a driver never called can't pass for one given flags 0.
    Int last_flags = -1;
    // Plain pointers, compared by identity only; they keep neither object alive.
    std::vector<std::pair<Sound*, SoundChannel*>> plays;

    Sound* create_sound(SampleBuffer samples, Int flags) override {
        last_samples = std::move(samples);
        last_flags = flags;
        return new Sound();
    }
    SoundChannel* allocate_channel() override { return new SoundChannel(); }
    void play(Sound* sound, SoundChannel* channel) override { plays.emplace_back(sound, channel); }
};

// A loader that reads everything it is given and then declines.
bool greedy_loader(Stream* stream, SampleBuffer&) {
    // Using up the stream before declining means a later loader can succeed only if it gets the
    // data from the start again.
    unsigned char buffer[256];
    while (stream->read(buffer, sizeof buffer) > 0) {
    }
    return false;
}

class LoadAndPlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unit_init_stream_protocols();
        register_sample_loader(greedy_loader);  // ahead of the real ones
        unit_init_ogg_loader();
        unit_init_wav_loader();
        // Static, because the registrations take bare pointers and the tests read the data after
        // this function has returned.
        static const Bytes wav = fixtures::wav_file({1, 2, 22050, 16}, wav_samples);
        static const Bytes ogg = fixtures::encode_ogg_vorbis(fixtures::music_like_signal(1, 44100, 3000), 1, 44100);
        static const Bytes junk(500, 0x42);
        register_embedded_file("tone.wav"_s, wav.data(), static_cast<Int>(wav.size()));
        register_embedded_file("tone.ogg"_s, ogg.data(), static_cast<Int>(ogg.size()));
        register_embedded_file("junk.bin"_s, junk.data(), static_cast<Int>(junk.size()));
    }
    void SetUp() override { previous = audio_driver(); }
    void TearDown() override { set_audio_driver(previous); }
    // The counted reference holds the earlier driver while a test has its own installed.
    Ref<AudioDriver> previous;
};

TEST_F(LoadAndPlay, SilentDriverGivesSoundsAndChannelsThatPlayNothing) {
    ASSERT_NE(audio_driver(), NullObject) << "unit_init_audio installs the silent driver";
    Ref<Sound> sound = load_sound("incbin::tone.wav"_s, 0);
    ASSERT_NE(sound.get(), NullObject);
    EXPECT_NE(downcast<Sound>(sound), NullObject);
    Ref<SoundChannel> channel = play_sound(sound, NullObject);
    EXPECT_NE(channel.get(), NullObject);
    EXPECT_EQ(play_sound(sound, channel), channel.get()) << "plays on the channel given";
}

TEST_F(LoadAndPlay, DriverGetsTheDecodedSamplesAndFlagsFromEachLoader) {
    Ref<RecordingDriver> driver = new RecordingDriver();
    set_audio_driver(driver);

    ASSERT_NE(load_sound("incbin::tone.wav"_s, loop_sound), NullObject);
    EXPECT_EQ(driver->last_samples.rate, 22050);
    EXPECT_EQ(driver->last_samples.channels, 2);
    EXPECT_EQ(driver->last_samples.samples, wav_samples);
    EXPECT_EQ(driver->last_flags, loop_sound);

    ASSERT_NE(load_sound("incbin::tone.ogg"_s, 0), NullObject);
    // Vorbis is lossy, so only the format and the 3000 frames are compared, not sample values as
    // for the WAV.
    EXPECT_EQ(driver->last_samples.rate, 44100);
    EXPECT_EQ(driver->last_samples.channels, 1);
    EXPECT_EQ(driver->last_samples.frames(), 3000);
    EXPECT_EQ(driver->last_flags, 0);
}

TEST_F(LoadAndPlay, NothingToLoadGivesTheNullObject) {
    // Three different failures: data that no loader accepts, an unregistered embedded name and a
    // path absent from disk.
    for (String* path : {"incbin::junk.bin"_s, "incbin::missing.ogg"_s, "/no/such/file.wav"_s}) {
        EXPECT_EQ(load_sound(path, 0), NullObject) << string_to_cstring(path);
    }
}

TEST_F(LoadAndPlay, NullObjectChannelAsksTheDriverForOne) {
    Ref<RecordingDriver> driver = new RecordingDriver();
    set_audio_driver(driver);
    Ref<Sound> sound = load_sound("incbin::tone.wav"_s, 0);
    Ref<SoundChannel> channel = play_sound(sound, NullObject);
    ASSERT_NE(channel.get(), NullObject);
    ASSERT_EQ(driver->plays.size(), 1u);
    EXPECT_EQ(driver->plays[0].first, sound.get());
    EXPECT_EQ(driver->plays[0].second, channel.get());
    // A null sound must return before reaching the driver, so the count stays at 1.
    EXPECT_EQ(play_sound(NullObject, NullObject), NullObject);
    EXPECT_EQ(driver->plays.size(), 1u) << "no sound, nothing played";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must precede the tests: the fixture saves the current driver, and the first test expects one
    // to be installed.
    unit_init_audio();
    return RUN_ALL_TESTS();
}
