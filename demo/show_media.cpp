// The five media compiled into the program, registered under their names in
// this order; each is opened as "incbin::<name>".
#include "show.h"
#include "show_media.h"
#include "streams/embedded.h"

namespace {

void add(String* name, const unsigned char* bytes, unsigned long long size) {
    register_embedded_file(name, bytes, static_cast<Int>(size));
}

}  // namespace

void register_show_media() {
    add("alex.ttf"_s, embedded_alex_ttf, embedded_alex_ttf_size);
    add("sphere.png"_s, embedded_sphere_png, embedded_sphere_png_size);
    add("turbogirl.ogg"_s, embedded_turbogirl_ogg, embedded_turbogirl_ogg_size);
    add("Jyk_style5a_2x.png"_s, embedded_Jyk_style5a_2x_png, embedded_Jyk_style5a_2x_png_size);
    add("apple.png"_s, embedded_apple_png, embedded_apple_png_size);
}
