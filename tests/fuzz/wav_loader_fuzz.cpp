// The WAV loader on arbitrary bytes: refused, or samples of a loadable format
// that the bytes can actually hold (at most one sample per byte of input).
#include <cstddef>
#include <cstdint>

#include "audio/sample_loaders.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unit_init_wav_loader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FlushAtEnd flush;
    SampleBuffer samples;
    if (load_wav_samples(new MemoryStream(data, static_cast<Int>(size)), samples)) {
        FUZZ_CHECK(is_loadable_format(samples.rate, samples.channels));
        FUZZ_CHECK(samples.samples.size() % static_cast<std::size_t>(samples.channels) == 0);
        FUZZ_CHECK(samples.samples.size() <= size);
    }
    return 0;
}
