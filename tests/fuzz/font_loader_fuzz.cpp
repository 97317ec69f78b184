// The font loader on arbitrary bytes at a small size. The input is served by
// a stream protocol of this target's own ("fuzzinput::"), since the embedded
// registry keeps the first registration of a name for good; the loader reads
// it through open_stream just as it reads "incbin::" files.
#include <cstddef>
#include <cstdint>

#include "fonts/image_font.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "streams/stream.h"

namespace {

const std::uint8_t* input_bytes = nullptr;
std::size_t input_size = 0;

Stream* open_input(String*, bool readable, bool writeable) {
    if (!readable || writeable) return NullObject;
    return new MemoryStream(input_bytes, static_cast<Int>(input_size));
}

constexpr Int font_size = 12;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unit_init_freetype_font();
    register_stream_factory("fuzzinput", open_input);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FlushAtEnd flush;
    input_bytes = data;
    input_size = size;
    ImageFont* font = load_image_font(string_from_cstring("fuzzinput::font"), font_size, smooth_font);
    if (font != NullObject) {
        FUZZ_CHECK(font->size > 0 && font->size <= font_size);
        FUZZ_CHECK(font->glyphs.size() == static_cast<std::size_t>(font->last_code - font->first_code + 1));
        for (const Glyph& glyph : font->glyphs) {
            if (glyph.image == NullObject) continue;
            const Image& image = *glyph.image;
            FUZZ_CHECK(image.width > 0 && image.height > 0);
            FUZZ_CHECK(image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
        }
    }
    return 0;
}
