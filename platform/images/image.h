// Pictures: `Image` and the chain of picture loaders.
//
//     Image* sphere = load_image("incbin::sphere.png"_s, -1);   // automatic flags
//     centre_image_handle(sphere);                               // draw by its centre
//
// `load_image` opens the path as a stream and tries the registered loaders in
// turn (PNG, BMP, TGA, JPEG); the first that accepts the data decodes it into an
// Image of one frame. Data that no loader accepts, a truncated or corrupted
// file, or absurd dimensions give the NullObject.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.h"
#include "runtime/string.h"
#include "streams/stream.h"

// Image flags.
inline constexpr Int masked_image = 1;    // mask-colour pixels become transparent (pictures without alpha)
inline constexpr Int filtered_image = 2;  // the texture is sampled with linear filtering
inline constexpr Int automatic_flags = -1;

// Decoded pixels: 8-bit RGBA, rows top to bottom, no padding.
struct Pixmap {
    Int width = 0;
    Int height = 0;
    bool has_alpha = false;  // the source carried alpha (or transparency)
    std::vector<std::uint8_t> rgba;
};

class Image : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    Image(Pixmap pixmap, Int flags);

    Int width = 0;
    Int height = 0;
    Int frames = 1;
    Int flags = 0;
    Float handle_x = 0.0f;  // subtracted from the draw position
    Float handle_y = 0.0f;
    // RGBA pixels of every frame, kept until the draw driver has made the
    // texture from them; empty afterwards.
    std::vector<std::uint8_t> pixels;
    // The draw driver's texture, made on first draw (NullObject until then).
    Ref<Object> texture;
};

// `flags` -1 stands for the automatic image flags. Each loader is tried on
// the stream from its current position; bytes of any kind are safe to give.
Image* load_image(String* path, Int flags);
Image* load_image_from_stream(Stream* stream, Int flags);
// Sets the handle to (width * 0.5, height * 0.5). Does nothing for the NullObject.
Int centre_image_handle(Image* image);

// Drawing state that image loading reads (set by the display when it opens).
void set_automatic_image_flags(Int flags);
Int automatic_image_flags();
void set_mask_colour(Int red, Int green, Int blue);

// A loader decodes the stream from its current position into `out` and returns
// true, or returns false when the data is not its format or is damaged.
using ImageLoader = bool (*)(Stream* stream, Pixmap& out);
void register_image_loader(ImageLoader loader);

// Largest picture any loader accepts, so damaged headers cannot ask for huge
// allocations. Loaders also refuse a header whose pixels the bytes left in
// the stream cannot hold (allowing for the format's best compression).
inline constexpr Int max_image_dimension = 16384;
inline constexpr std::int64_t max_image_pixels = 64LL * 1024 * 1024;

// Units.
Int unit_init_image_base();   // the loader chain and the image flags
Int unit_init_png_loader();
Int unit_init_bmp_loader();
Int unit_init_tga_loader();
Int unit_init_jpeg_loader();
