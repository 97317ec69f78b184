/*
 * Keeps the list of picture decoders and turns a stream into an Image with the first one that
 * accepts it. The loader units add their functions to shared settings, which also hold the
 * automatic flags and the mask colour. Loading reads those settings at the time of the call, so
 * later changes do not touch images already made.
 */
#include "images/image.h"

#include <new>

#include "images/pixel_limits.h"
#include "runtime/unit.h"

const ObjectClass Image::klass{"Image", &Object::klass};

Image::Image(Pixmap pixmap, Int flags)
    : width(pixmap.width), height(pixmap.height), flags(flags), pixels(std::move(pixmap.rgba)) {}

namespace {

struct ImageSettings {
    Int automatic_flags = masked_image | filtered_image;
    std::uint8_t mask_red = 0, mask_green = 0, mask_blue = 0;
    std::vector<ImageLoader> loaders;
};

ImageSettings& settings() {
    static auto* s = new ImageSettings();  // lives to exit, like the loaders it lists
    return *s;
}

bool well_formed(const Pixmap& p) {
    // The limits come first, so the size product is taken only from positive, bounded numbers. The
    // exact length lets later code step through the pixels in fours.
    return fits_image_limits(p.width, p.height) &&
           p.rgba.size() == static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4;
}

void apply_mask(Pixmap& p) {
    const ImageSettings& s = settings();
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        std::uint8_t* px = &p.rgba[i];
        if (px[0] == s.mask_red && px[1] == s.mask_green && px[2] == s.mask_blue) px[3] = 0;
    }
}

}  // namespace

void set_automatic_image_flags(Int flags) { settings().automatic_flags = flags; }
Int automatic_image_flags() { return settings().automatic_flags; }

void set_mask_colour(Int red, Int green, Int blue) {
    ImageSettings& s = settings();
    // Only the low eight bits count: 256 becomes 0 and -1 becomes 255.
    s.mask_red = static_cast<std::uint8_t>(red & 0xFF);
    s.mask_green = static_cast<std::uint8_t>(green & 0xFF);
    s.mask_blue = static_cast<std::uint8_t>(blue & 0xFF);
}

// Loaders are tried in the order they were added, and a repeated one is not filtered out.
void register_image_loader(ImageLoader loader) { settings().loaders.push_back(loader); }

Image* load_image_from_stream(Stream* stream, Int flags) {
    if (stream == NullObject) return NullObject;
    // Must come before the flag tests: -1 has every bit set and would otherwise pass for all flags
    // at once.
    if (flags == automatic_flags) flags = automatic_image_flags();
    const Int start = stream->position();
    for (ImageLoader loader : settings().loaders) {
        // An earlier loader may have read part of the stream before refusing it, so each one
        // starts again from the same place, with an empty Pixmap.
        stream->seek(start);
        Pixmap pixmap;
        bool accepted = false;
        try {
            accepted = loader(stream, pixmap) && well_formed(pixmap);
        } catch (const std::bad_alloc&) {
            // A picture too large for the memory left is refused like a damaged one.
        }
        if (!accepted) continue;
        // Only pictures without an alpha channel of their own are keyed.
        if ((flags & masked_image) && !pixmap.has_alpha) apply_mask(pixmap);
        return new Image(std::move(pixmap), flags);
    }
    return NullObject;
}

Image* load_image(String* path, Int flags) {
    return load_image_from_stream(open_stream(path, true, false), flags);
}

Int centre_image_handle(Image* image) {
    if (image == NullObject) return 0;
    // Odd sizes keep their half pixel: a width of 5 gives 2.5.
    image->handle_x = static_cast<Float>(image->width) * 0.5f;
    image->handle_y = static_cast<Float>(image->height) * 0.5f;
    return 0;
}

Int unit_init_image_base() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_stream_protocols();
    return 0;
}
