// Sound: loading samples, the audio driver, and channels that play sounds.
//
//     Sound* music = load_sound("incbin::turbogirl.ogg"_s, 0);   // 0: play once
//     play_sound(music, NullObject);                              // on a free channel
//
// `load_sound` tries the registered sample loaders (Ogg Vorbis, WAV) on the
// stream, then asks the current audio driver to make a Sound of the samples.
// The silent driver, current from `unit_init_audio` on, makes silent sounds;
// `unit_init_mixer_audio` makes the software mixer current when an audio
// device can be opened.
//
// The mixer runs at 44100 Hz, 16-bit stereo, on SDL's audio thread. Its sounds
// are converted when they are made (mono doubled, other rates resampled
// linearly), so the audio thread only adds samples up. A channel plays on when
// its SoundChannel object is destroyed; a Sound that is destroyed stops the
// channels playing it. The mixer's exit handler stops the output and frees
// the channel table.
//
// The sample loaders themselves are declared in audio/sample_loaders.h.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.h"
#include "runtime/string.h"
#include "streams/stream.h"

inline constexpr Int loop_sound = 1;

// Decoded 16-bit samples, interleaved by channel.
struct SampleBuffer {
    Int rate = 0;
    Int channels = 0;
    std::vector<std::int16_t> samples;
    Int frames() const { return channels > 0 ? static_cast<Int>(samples.size() / static_cast<std::size_t>(channels)) : 0; }
};

// Base of every driver's sounds, so `downcast<Sound>` accepts any of them.
class Sound : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }
};

class SoundChannel : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }
};

class AudioDriver : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    virtual Sound* create_sound(SampleBuffer samples, Int flags) = 0;
    virtual SoundChannel* allocate_channel() = 0;
    // Starts the sound on the channel at once.
    virtual void play(Sound* sound, SoundChannel* channel) = 0;
};

void set_audio_driver(AudioDriver* driver);  // holds a counted reference
AudioDriver* audio_driver();

Sound* load_sound(String* path, Int flags);
// Plays on `channel`, or on a newly allocated one when it is the NullObject.
// Returns the channel; the NullObject when `sound` is the NullObject or no
// channel is free (the mixer has 256).
SoundChannel* play_sound(Sound* sound, SoundChannel* channel);

// A loader decodes the stream from its current position, or returns false.
// Loaders are tried in the order of registration, each from the position the
// stream had when `load_sound` opened it.
using SampleLoader = bool (*)(Stream* stream, SampleBuffer& out);
void register_sample_loader(SampleLoader loader);

// Units.
Int unit_init_audio();         // installs the silent driver
Int unit_init_mixer_audio();   // opens the device and makes the mixer current
Int unit_init_ogg_loader();
Int unit_init_wav_loader();
