// The mixer's real output, written by SDL's disk audio driver to a file.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "child_process.h"
#include "fixtures.h"
#include "streams/embedded.h"

namespace {

using fixtures::Bytes;
using Frames = std::vector<std::int16_t>;  // interleaved stereo

// Gives -1 while the file does not exist, which wait_for_size treats as too small, so it keeps
// polling until the driver creates it.
long file_size(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Waits until the file holds at least `bytes`; false after ten seconds.
bool wait_for_size(const std::string& path, long bytes) {
    for (int i = 0; i < 10000; ++i) {
        if (file_size(path) >= bytes) return true;
        SDL_Delay(1);
    }
    return false;
}

// Must run before the mixer opens its device, because SDL reads these variables then. The tests
// call it in the child, so the test process keeps its own environment.
void use_disk_audio(const std::string& path) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "4", 1);  // about six times faster than real time
}

// Two channels of 16 bits.
constexpr long frame_bytes = 4;
// Room for the file's stdio buffer and a few device buffers in flight.
constexpr long slack_bytes = 64 * 1024;

// What a child writes: the file size when it started the sound.
struct Played {
    int status;
    // In bytes, read just before play_sound; -1 when the child printed nothing.
    long size_at_play;
    Frames output;
};

// In a child process: opens the mixer on the disk driver, plays `wav` with
// `flags`, lets `after_play` act on the sound (given as a counted reference
// it may drop), waits for `run_frames` more frames of output and ends the
// process, so the exit handler closes the device and the file.
Played play_in_child(const Bytes& wav, Int flags, long run_frames, void (*after_play)(Ref<Sound>&) = nullptr) {
    // Named before the fork, so parent and child share one path. A leftover file is removed first,
    // or its size would satisfy wait_for_size too early.
    const std::string path = ::testing::TempDir() + "mixer_output_" + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    auto [status, output] = run_forked([&] {
        use_disk_audio(path);
        unit_init_stream_protocols();
        unit_init_wav_loader();
        unit_init_mixer_audio();
        // The mixer unit leaves the earlier driver in place when no device opens, so check which
        // one is active.
        if (std::strcmp(audio_driver()->object_class().name, "MixerAudioDriver") != 0) std::exit(2);
        register_embedded_file("sound.wav"_s, wav.data(), static_cast<Int>(wav.size()));
        Ref<Sound> sound = load_sound("incbin::sound.wav"_s, flags);
        if (!sound) std::exit(3);
        if (!wait_for_size(path, 16 * 1024)) std::exit(4);  // the device is running

        // Taken before play_sound, so the flush below covers what that call left pending.
        const Int mark = pending_mark();
        // Read before the sound starts, so no frame of it can lie before this offset.
        const long size_at_play = file_size(path);
        if (!play_sound(sound, NullObject)) std::exit(5);
        flush_pending(mark);  // the channel object goes; the sound plays on
        // run_forked hands the child's standard output back, and the parent parses this number
        // from it.
        std::printf("%ld", size_at_play);
        if (after_play) after_play(sound);
        // For 20000 frames this waits for 80000 + 131072 more bytes. One slack covers a late
        // start, the other leaves 16384 frames to check after the sound.
        if (!wait_for_size(path, size_at_play + run_frames * frame_bytes + 2 * slack_bytes)) std::exit(6);
        std::exit(0);
    });
    const Bytes bytes = fixtures::read_file(path);
    std::remove(path.c_str());
    Frames frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return {status, output.empty() ? -1 : std::stol(output), frames};
}

// Index of the first frame that is not silent, or -1.
long first_sound_frame(const Frames& output) {
    for (std::size_t i = 0; i + 1 < output.size(); i += 2) {
        if (output[i] != 0 || output[i + 1] != 0) return static_cast<long>(i / 2);
    }
    return -1;
}

// Both first and count are in frames. The range is not checked, so callers must make sure the
// output is long enough.
Frames slice(const Frames& frames, long first, long count) {
    const auto begin = frames.begin() + first * 2;
    return Frames(begin, begin + count * 2);
}

struct PlayCase {
    const char* name;
    fixtures::WavFormat format;
    std::vector<std::int16_t> samples;
    Frames expected;  // the sound as it must come out, stereo at 44100 Hz
};

// Sample values that never repeat within a case and never start silent.
std::vector<std::int16_t> distinct_samples(long count, int step) {
    std::vector<std::int16_t> out;
    // With step 7 the values begin 1, -14992, 15: odd places are shifted down by 15000. The first
    // is 1, so first_sound_frame finds the exact start.
    for (long i = 0; i < count; ++i) out.push_back(static_cast<std::int16_t>(((i * step) % 30000) + 1 - (i % 2) * 15000));
    return out;
}

std::vector<PlayCase> play_cases() {
    std::vector<PlayCase> cases;
    {
        const auto stereo = distinct_samples(2 * 20000, 7);
        cases.push_back({"stereo at 44100 Hz", {1, 2, 44100, 16}, stereo, stereo});
    }
    {
        const auto mono = distinct_samples(15000, 11);
        Frames doubled;
        for (std::int16_t s : mono) doubled.insert(doubled.end(), {s, s});
        cases.push_back({"mono is heard on both sides", {1, 1, 44100, 16}, mono, doubled});
    }
    {
        // A rising line at half the rate: every second frame falls halfway.
        const long n = 8000;
        std::vector<std::int16_t> ramp;
        Frames expected;
        // Reaches 4 * 8000 = 32000, which still fits 16 bits.
        for (long k = 0; k < n; ++k) ramp.push_back(static_cast<std::int16_t>(4 * (k + 1)));
        for (long k = 0; k < n; ++k) {
            const auto here = static_cast<std::int16_t>(4 * (k + 1));
            // Between 4 and 8 comes 6. The last sample has no successor and is held, so 8000
            // frames become 16000, ending in 32000, 32000.
            const auto half = static_cast<std::int16_t>(k + 1 < n ? 4 * (k + 1) + 2 : 4 * n);
            expected.insert(expected.end(), {here, here, half, half});
        }
        cases.push_back({"22050 Hz mono is resampled", {1, 1, 22050, 16}, ramp, expected});
    }
    return cases;
}

TEST(Mixer, OutputIsTheSoundFromTheMomentItIsPlayedThenSilence) {
    for (const PlayCase& c : play_cases()) {
        SCOPED_TRACE(c.name);
        const long length = static_cast<long>(c.expected.size() / 2);
        const Played played = play_in_child(fixtures::wav_file(c.format, c.samples), 0, length);
        ASSERT_EQ(played.status, 0);
        const long start = first_sound_frame(played.output);
        ASSERT_GE(start, 0) << "nothing was heard";
        // The start can only be pinned to a window: size_at_play is a lower bound, and output
        // already buffered when the sound began pushes it back by up to slack_bytes.
        EXPECT_GE(start * frame_bytes, played.size_at_play) << "heard before it was played";
        EXPECT_LE(start * frame_bytes, played.size_at_play + slack_bytes) << "started late";
        // Keeps the silence check below from passing on an empty rest.
        ASSERT_GE(static_cast<long>(played.output.size() / 2), start + length + 1024);
        EXPECT_EQ(slice(played.output, start, length), c.expected);
        const Frames rest = slice(played.output, start + length, static_cast<long>(played.output.size() / 2) - start - length);
        EXPECT_EQ(rest, Frames(rest.size(), 0)) << "played once";
    }
}

TEST(Mixer, LoopingSoundStartsOverAtItsEnd) {
    const auto stereo = distinct_samples(2 * 5000, 13);
    const Played played = play_in_child(fixtures::wav_file({1, 2, 44100, 16}, stereo), loop_sound, 3 * 5000);
    ASSERT_EQ(played.status, 0);
    const long start = first_sound_frame(played.output);
    ASSERT_GE(start, 0);
    ASSERT_GE(static_cast<long>(played.output.size() / 2), start + 3 * 5000);
    // Three rounds back to back: a gap or a lost frame at the loop point would shift the later
    // rounds.
    for (long round = 0; round < 3; ++round) EXPECT_EQ(slice(played.output, start + round * 5000, 5000), stereo) << round;
}

TEST(Mixer, SoundDestroyedWhilePlayingFallsSilent) {
    const auto stereo = distinct_samples(2 * 5000, 17);
    const Played played = play_in_child(fixtures::wav_file({1, 2, 44100, 16}, stereo), loop_sound, 20000,
                                        [](Ref<Sound>& sound) {
                                            // Lets some of the loop reach the output first, since
                                            // the test also asserts that the sound was heard.
                                            SDL_Delay(20);
                                            const Int mark = pending_mark();
                                            sound = NullObject;  // the last reference: pending, then destroyed
                                            // Flushes from one below the mark, with 0 as the
                                            // floor: 5 becomes 4 and 0 stays 0.
                                            flush_pending(mark - 1 < 0 ? 0 : mark - 1);
                                        });
    ASSERT_EQ(played.status, 0);
    ASSERT_GE(first_sound_frame(played.output), 0);
    const long frames = static_cast<long>(played.output.size() / 2);
    // 8000 frames are longer than the 5000-frame loop, so a sound still playing would show here.
    const Frames tail = slice(played.output, frames - 8000, 8000);
    EXPECT_EQ(tail, Frames(tail.size(), 0));
}

// On the left, 30000 + 30000 = 60000 must come out as 32767; wrapped to 16 bits it would be -5536.
// The right channel tests the lower limit the same way.
TEST(Mixer, TwoSoundsAddUpAndClipInsteadOfWrapping) {
    const std::string path = ::testing::TempDir() + "mixer_clip_" + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    const Bytes loud = fixtures::wav_file({1, 2, 44100, 16}, fixtures::make_signal(2, 20000, [](long, int c) {
                                              return static_cast<std::int16_t>(c == 0 ? 30000 : -30000);
                                          }));
    const auto [status, ignored] = run_forked([&] {
        use_disk_audio(path);
        unit_init_stream_protocols();
        unit_init_wav_loader();
        unit_init_mixer_audio();
        register_embedded_file("loud.wav"_s, loud.data(), static_cast<Int>(loud.size()));
        Ref<Sound> sound = load_sound("incbin::loud.wav"_s, 0);
        if (!wait_for_size(path, 16 * 1024)) std::exit(4);
        const long size_at_play = file_size(path);
        // Both references are held and compared: the second call must give a channel of its own
        // rather than the first one again.
        Ref<SoundChannel> a = play_sound(sound, NullObject);
        Ref<SoundChannel> b = play_sound(sound, NullObject);
        if (!a || !b || a.get() == b.get()) std::exit(5);
        if (!wait_for_size(path, size_at_play + 20000 * frame_bytes + 2 * slack_bytes)) std::exit(6);
        std::exit(0);
    });
    ASSERT_EQ(status, 0);
    const Bytes bytes = fixtures::read_file(path);
    std::remove(path.c_str());
    Frames output(bytes.size() / 2);
    std::memcpy(output.data(), bytes.data(), output.size() * 2);
    long both = 0;
    for (std::size_t i = 0; i + 1 < output.size(); i += 2) {
        const std::int16_t left = output[i], right = output[i + 1];
        // 30000 is a frame where one sound plays alone, as the two need not start or end together.
        ASSERT_TRUE(left == 0 || left == 30000 || left == 32767) << "frame " << i / 2 << ": " << left;
        ASSERT_TRUE(right == 0 || right == -30000 || right == -32768) << "frame " << i / 2 << ": " << right;
        both += left == 32767;
    }
    EXPECT_GT(both, 10000) << "the two sounds overlap for most of their length";
}

TEST(Mixer, WithoutAnAudioDeviceTheSilentDriverStays) {
    const auto [status, ignored] = run_forked([] {
        // SDL has no driver of this name, so opening audio fails.
        setenv("SDL_AUDIODRIVER", "none_such", 1);
        unit_init_audio();
        // Kept to compare by address: mixer setup must leave this same object in place.
        AudioDriver* silent = audio_driver();
        unit_init_mixer_audio();
        if (audio_driver() != silent) std::exit(2);
        // A failed setup must not leave SDL's audio subsystem running.
        if (SDL_WasInit(SDL_INIT_AUDIO) != 0) std::exit(3);
        unit_init_stream_protocols();
        unit_init_wav_loader();
        // The default format is 16-bit stereo, so these are two frames.
        static const Bytes wav = fixtures::wav_file({}, {1, 2, 3, 4});
        register_embedded_file("quiet.wav"_s, wav.data(), static_cast<Int>(wav.size()));
        Sound* sound = load_sound("incbin::quiet.wav"_s, 0);
        // play_sound has to return a channel even without a device.
        if (!sound || !play_sound(sound, NullObject)) std::exit(4);
        std::exit(0);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
