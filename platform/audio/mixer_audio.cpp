// The software mixer: 44100 Hz, 16-bit stereo, fed to an SDL2 audio device.
//
// Threads. SDL calls `mix` on its own audio thread, with the device lock
// (SDL_LockAudioDevice) held for the length of the call. The audio thread
//   * touches no runtime object: reference counts are not synchronised, so it
//     never retains or releases anything and never meets the pending list;
//   * allocates nothing and takes no lock but the device lock;
//   * reads only the channel table below, plain data, and sample data that a
//     MixerSound made once and never changes.
// The main thread changes the channel table only while it holds the device
// lock, and holds it for a few stores at a time (starting or stopping a voice,
// claiming or giving up a slot), so the callback never waits for long and
// always sees each change whole. A MixerSound that is destroyed stops the
// voices that play it under the same lock, so no voice outlives its samples.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "runtime/exit_handlers.h"
#include "runtime/unit.h"

namespace {

constexpr Int mixer_rate = 44100;
constexpr std::size_t voice_count = 256;
constexpr Uint16 device_buffer_frames = 1024;
// Resampling stops here (about 100 minutes at 44.1 kHz).
constexpr std::int64_t max_sound_frames = std::int64_t{1} << 28;

// One entry of the channel table.
struct Voice {
    const std::int16_t* frames = nullptr;  // stereo, owned by a MixerSound
    std::uint32_t length = 0;              // in frames
    std::uint32_t position = 0;
    bool looping = false;
    bool playing = false;
    bool claimed = false;  // a MixerChannel stands for this entry
};

struct Mixer {
    SDL_AudioDeviceID device = 0;
    std::array<Voice, voice_count> voices{};
};

// From the opening of the device to the exit handler; main thread only (the
// callback gets its table as user data).
Mixer* open_mixer = nullptr;

class DeviceLock {
public:
    explicit DeviceLock(Mixer* mixer) : device_(mixer->device) { SDL_LockAudioDevice(device_); }
    ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID device_;
};

// Adds up to `count` frames of the voice to `sum`, moving it on.
void mix_voice(Voice& voice, std::int32_t* sum, std::uint32_t count) {
    while (count > 0 && voice.playing) {
        const std::uint32_t take = std::min(count, voice.length - voice.position);
        const std::int16_t* from = voice.frames + std::size_t{voice.position} * 2;
        for (std::uint32_t i = 0; i < take * 2; ++i) sum[i] += from[i];
        sum += take * 2;
        count -= take;
        voice.position += take;
        if (voice.position == voice.length) {
            voice.position = 0;
            voice.playing = voice.looping;
        }
    }
}

void SDLCALL mix(void* user_data, Uint8* stream, int length) {
    auto* mixer = static_cast<Mixer*>(user_data);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    auto frames = static_cast<std::uint32_t>(length / 4);
    constexpr std::uint32_t chunk_frames = 512;
    std::int32_t sum[chunk_frames * 2];
    while (frames > 0) {
        const std::uint32_t count = std::min(frames, chunk_frames);
        std::fill_n(sum, count * 2, 0);
        for (Voice& voice : mixer->voices) {
            if (voice.playing) mix_voice(voice, sum, count);
        }
        for (std::uint32_t i = 0; i < count * 2; ++i) {
            out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(sum[i], INT16_MIN, INT16_MAX));
        }
        out += count * 2;
        frames -= count;
    }
}

// The samples as 16-bit stereo at the mixer's rate: mono is doubled, another
// rate is resampled by linear interpolation.
std::vector<std::int16_t> mixer_frames(SampleBuffer samples) {
    const int channels = samples.channels;
    if (samples.rate == mixer_rate && channels == 2) return std::move(samples.samples);
    const std::int64_t frames = samples.frames();
    const std::int64_t rate = samples.rate;
    const std::int64_t count =
        std::min((frames * mixer_rate + rate - 1) / rate, max_sound_frames);
    std::vector<std::int16_t> out(static_cast<std::size_t>(count * 2));
    const std::int16_t* in = samples.samples.data();
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t at = i * rate;  // in 1/44100ths of an input frame
        const std::int64_t frame = at / mixer_rate;
        const std::int64_t weight = at % mixer_rate;
        const std::int64_t next = std::min(frame + 1, frames - 1);
        for (int side = 0; side < 2; ++side) {
            const int channel = std::min(side, channels - 1);
            const std::int64_t a = in[frame * channels + channel];
            const std::int64_t b = in[next * channels + channel];
            const std::int64_t scaled = a * (mixer_rate - weight) + b * weight;
            // Rounded to nearest, halves away from zero.
            const std::int64_t value = (scaled >= 0 ? scaled + mixer_rate / 2 : scaled - mixer_rate / 2) / mixer_rate;
            out[static_cast<std::size_t>(i * 2 + side)] = static_cast<std::int16_t>(value);
        }
    }
    return out;
}

class MixerSound : public Sound {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    MixerSound(std::vector<std::int16_t> frames, bool looping) : frames_(std::move(frames)), looping_(looping) {}

    ~MixerSound() override {
        if (!open_mixer || frames_.empty()) return;
        DeviceLock lock(open_mixer);
        for (Voice& voice : open_mixer->voices) {
            if (voice.frames == frames_.data()) voice = Voice{nullptr, 0, 0, false, false, voice.claimed};
        }
    }

    const std::int16_t* frames() const { return frames_.data(); }
    std::uint32_t length() const { return static_cast<std::uint32_t>(frames_.size() / 2); }
    bool looping() const { return looping_; }

private:
    const std::vector<std::int16_t> frames_;
    const bool looping_;
};

// Destroying a channel object does not stop what it plays; its entry becomes
// free once the voice ends.
class MixerChannel : public SoundChannel {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    explicit MixerChannel(std::size_t voice) : voice_(voice) {}
    ~MixerChannel() override {
        if (!open_mixer) return;
        DeviceLock lock(open_mixer);
        open_mixer->voices[voice_].claimed = false;
    }

    std::size_t voice() const { return voice_; }

private:
    std::size_t voice_;
};

class MixerAudioDriver : public AudioDriver {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    Sound* create_sound(SampleBuffer samples, Int flags) override {
        return new MixerSound(mixer_frames(std::move(samples)), (flags & loop_sound) != 0);
    }

    SoundChannel* allocate_channel() override {
        if (!open_mixer) return NullObject;
        DeviceLock lock(open_mixer);
        for (std::size_t i = 0; i < voice_count; ++i) {
            Voice& voice = open_mixer->voices[i];
            if (!voice.claimed && !voice.playing) {
                voice.claimed = true;
                return new MixerChannel(i);
            }
        }
        return NullObject;
    }

    void play(Sound* sound, SoundChannel* channel) override {
        auto* mixer_sound = downcast<MixerSound>(sound);
        auto* mixer_channel = downcast<MixerChannel>(channel);
        if (!open_mixer || !mixer_sound || !mixer_channel) return;
        DeviceLock lock(open_mixer);
        Voice& voice = open_mixer->voices[mixer_channel->voice()];
        voice.frames = mixer_sound->frames();
        voice.length = mixer_sound->length();
        voice.position = 0;
        voice.looping = mixer_sound->looping();
        voice.playing = voice.length > 0;
    }
};

const ObjectClass MixerSound::klass{"MixerSound", &Sound::klass};
const ObjectClass MixerChannel::klass{"MixerChannel", &SoundChannel::klass};
const ObjectClass MixerAudioDriver::klass{"MixerAudioDriver", &AudioDriver::klass};

// Stops the output (closing the device joins the audio thread), then frees
// the channel table.
void close_mixer_audio() {
    Mixer* mixer = std::exchange(open_mixer, nullptr);
    if (!mixer) return;
    SDL_CloseAudioDevice(mixer->device);
    delete mixer;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

Int unit_init_mixer_audio() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_audio();

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    auto* mixer = new Mixer();
    SDL_AudioSpec wanted{};
    wanted.freq = mixer_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = device_buffer_frames;
    wanted.callback = mix;
    wanted.userdata = mixer;
    // No changes allowed: SDL converts when the device differs.
    SDL_AudioSpec obtained{};
    mixer->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (mixer->device == 0) {
        delete mixer;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    open_mixer = mixer;
    register_exit_handler(close_mixer_audio);
    set_audio_driver(new MixerAudioDriver());
    SDL_PauseAudioDevice(mixer->device, 0);  // silent until a sound plays
    return 0;
}
