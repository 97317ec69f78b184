// The Ogg Vorbis loader on arbitrary bytes, and the sectioned decode held to
// the one-pass decode: whatever the bytes, three sections must give the same
// answer and the same samples as one pass.
#include <cstddef>
#include <cstdint>

#include "audio/sample_loaders.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

void check_format(const SampleBuffer& samples) {
    FUZZ_CHECK(is_loadable_format(samples.rate, samples.channels));
    FUZZ_CHECK(!samples.samples.empty());
    FUZZ_CHECK(samples.samples.size() % static_cast<std::size_t>(samples.channels) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unit_init_ogg_loader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FlushAtEnd flush;
    {
        SampleBuffer loaded;
        if (load_ogg_samples(new MemoryStream(data, static_cast<Int>(size)), loaded)) check_format(loaded);
    }
    SampleBuffer one_pass;
    const bool one_pass_ok = decode_ogg_vorbis(data, size, one_pass, 1);
    if (one_pass_ok) check_format(one_pass);
    SampleBuffer sectioned;
    const bool sectioned_ok = decode_ogg_vorbis(data, size, sectioned, 3);
    FUZZ_CHECK(sectioned_ok == one_pass_ok);
    if (one_pass_ok) {
        FUZZ_CHECK(sectioned.rate == one_pass.rate && sectioned.channels == one_pass.channels);
        FUZZ_CHECK(sectioned.samples == one_pass.samples);
    }
    return 0;
}
