/*
 * Turns a path into a playing sound through a replaceable driver and a list of registered sample
 * loaders. Both load_sound and play_sound go through the current driver and return the NullObject
 * while there is none, so a driver must be set first; unit_init_audio sets a silent one. A loaded
 * file passes from stream to loader to driver, and the first loader that yields a usable rate and
 * channel count wins.
 */
#include "audio/audio.h"

#include <vector>

#include "runtime/unit.h"

const ObjectClass Sound::klass{"Sound", &Object::klass};
const ObjectClass SoundChannel::klass{"SoundChannel", &Object::klass};
const ObjectClass AudioDriver::klass{"AudioDriver", &Object::klass};

namespace {

// Heap-allocated and never freed so that exit handlers may still use them.
Ref<AudioDriver>& current_driver() {
    static auto* driver = new Ref<AudioDriver>();
    return *driver;
}

std::vector<SampleLoader>& sample_loaders() {
    static auto* loaders = new std::vector<SampleLoader>();
    return *loaders;
}

// The driver current when no audio device is open: its sounds keep no
// samples and its channels play nothing.
class SilentSound : public Sound {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }
};

class SilentChannel : public SoundChannel {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }
};

class SilentAudioDriver : public AudioDriver {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    Sound* create_sound(SampleBuffer, Int) override { return new SilentSound(); }
    SoundChannel* allocate_channel() override { return new SilentChannel(); }
    void play(Sound*, SoundChannel*) override {}
};

const ObjectClass SilentSound::klass{"SilentSound", &Sound::klass};
const ObjectClass SilentChannel::klass{"SilentChannel", &SoundChannel::klass};
const ObjectClass SilentAudioDriver::klass{"SilentAudioDriver", &AudioDriver::klass};

}  // namespace

void set_audio_driver(AudioDriver* driver) { current_driver() = driver; }

AudioDriver* audio_driver() { return current_driver(); }

void register_sample_loader(SampleLoader loader) { sample_loaders().push_back(loader); }

Sound* load_sound(String* path, Int flags) {
    AudioDriver* driver = audio_driver();
    if (!driver) return NullObject;
    Ref<Stream> stream = open_stream(path, true, false);
    if (!stream) return NullObject;
    const Int start = stream->position();
    for (SampleLoader loader : sample_loaders()) {
        // Each loader starts where the stream started, whatever the last read.
        stream->seek(start);
        // Fresh for each loader, so samples left by a failed attempt do not reach the next one.
        SampleBuffer samples;
        // A loader that reports success without a positive rate and channel count is treated as
        // failed, and the next one is tried.
        if (loader(stream, samples) && samples.rate > 0 && samples.channels > 0) {
            return driver->create_sound(std::move(samples), flags);
        }
    }
    return NullObject;
}

SoundChannel* play_sound(Sound* sound, SoundChannel* channel) {
    AudioDriver* driver = audio_driver();
    if (!driver || !sound) return NullObject;
    // A channel passed in is used as it is; the driver allocates one only for the NullObject, and
    // may itself return none.
    if (!channel) channel = driver->allocate_channel();
    if (!channel) return NullObject;
    driver->play(sound, channel);
    return channel;
}

Int unit_init_audio() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    // Behind the first-call check, so a repeated call does not put the silent driver back over one
    // set later.
    set_audio_driver(new SilentAudioDriver());
    return 0;
}
