// One picture loader on arbitrary bytes. Built once per format: IMAGE_LOADER_UNIT
// names the unit that registers the loader, which is then the only one in the
// chain. Bytes it refuses give the NullObject; bytes it accepts give a picture
// whose pixel count matches its size.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "images/image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    IMAGE_LOADER_UNIT();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FlushAtEnd flush;
    auto* stream = new MemoryStream(data, static_cast<Int>(size));
    Image* image = load_image_from_stream(stream, masked_image | filtered_image);
    if (image != NullObject) {
        FUZZ_CHECK(image->width > 0 && image->width <= max_image_dimension);
        FUZZ_CHECK(image->height > 0 && image->height <= max_image_dimension);
        FUZZ_CHECK(image->frames == 1);
        FUZZ_CHECK(image->pixels.size() == static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4);
    }
    return 0;
}
