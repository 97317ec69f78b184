// picture_preview IN.png SCALE OUT.png [R,G,B]
// Scales a picture up by an integer factor (nearest neighbour) over a checkerboard,
// so its alpha edge shows. With a tint the picture is multiplied by that colour,
// as the show draws it.
#include "preview_image.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s IN.png SCALE OUT.png [R,G,B]\n", argv[0]);
        return 2;
    }
    PreviewImage in;
    std::string error;
    if (!preview_image_load_png(argv[1], in, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const int scale = std::max(1, std::atoi(argv[2]));
    int tint[3] = {255, 255, 255};
    if (argc > 4) std::sscanf(argv[4], "%d,%d,%d", &tint[0], &tint[1], &tint[2]);

    PreviewImage out = preview_image_make(in.width * scale, in.height * scale, {0, 0, 0, 255});
    const int square = std::max(4, scale * 2);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const bool dark = ((x / square) + (y / square)) % 2 == 0;
            const std::uint8_t grey = dark ? 70 : 110;
            preview_image_blend(out, x, y, {grey, grey, grey, 255});
            const std::uint8_t* p = &in.rgba[(static_cast<std::size_t>(y / scale) * in.width + x / scale) * 4];
            preview_image_blend(out, x, y,
                                {static_cast<std::uint8_t>(p[0] * tint[0] / 255),
                                 static_cast<std::uint8_t>(p[1] * tint[1] / 255),
                                 static_cast<std::uint8_t>(p[2] * tint[2] / 255), 255},
                                p[3]);
        }
    }
    if (!preview_image_save_png(argv[3], out, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, shown %dx larger\n", argv[1], in.width, in.height, scale);
    return 0;
}
