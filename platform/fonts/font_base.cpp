/*
 * Keeps the chain of font loaders and tries them in the order they were registered until one
 * yields a font. If none does, the caller gets the NullObject.
 */
#include <vector>

#include "fonts/image_font.h"
#include "runtime/unit.h"

const ObjectClass ImageFont::klass{"ImageFont", &Object::klass};

namespace {

std::vector<FontLoader>& loaders() {
    // Built on the first call, so registration needs no earlier setup.
    static auto* list = new std::vector<FontLoader>();  // lives to exit
    return *list;
}

}  // namespace

void register_font_loader(FontLoader loader) { loaders().push_back(loader); }

ImageFont* load_image_font(String* path, Int size, Int style) {
    for (FontLoader loader : loaders()) {
        if (ImageFont* font = loader(path, size, style)) return font;
    }
    return NullObject;
}

Int unit_init_font_base() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_image_base();
    unit_init_stream_protocols();
    return 0;
}
