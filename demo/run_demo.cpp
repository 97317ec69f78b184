// The start-up of the show and the hand-over to its scenes.
#include "audio/audio.h"
#include "fonts/image_font.h"
#include "graphics/graphics.h"
#include "images/image.h"
#include "runtime/application.h"
#include "runtime/array.h"
#include "runtime/handle.h"
#include "runtime/object.h"
#include "runtime/string.h"
#include "runtime/unit.h"
#include "script/lua_adapter.h"
#include "script/script_engine.h"
#include "show.h"
#include "streams/stream.h"
#include "system/system.h"

namespace {

// Every unit the program imports, in the order they come up. Units of the
// platform that this build does not have are left out; the rest keep their places.
constexpr UnitInitialiser imported_units[] = {
    runtime_unit_init,
    stub_unit_init,
    unit_init_audio,
    unit_init_stream_protocols,
    unit_init_bmp_loader,
    unit_init_event_queue,
    unit_init_font_base,
    unit_init_mixer_audio,
    unit_init_freetype_font,
    unit_init_gl_graphics,
    unit_init_gl_2d,
    unit_init_jpeg_loader,
    unit_init_ogg_loader,
    unit_init_png_loader,
    unit_init_tga_loader,
    unit_init_wav_loader,
    unit_init_lua_binding,
    script_engine_unit_init,
    init_empty_unit,
};

ShowHook before_display_hook = nullptr;

// A font by way of its handle, which keeps it alive to the end of the process.
void select_font_by_handle(ImageFont* font) {
    set_image_font(downcast<ImageFont>(object_from_handle(handle_from_object(font))));
}

}  // namespace

void set_before_display_hook(ShowHook hook) { before_display_hook = hook; }

Int run_demo() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;

    ShowValues show;
    show.show_mark = pending_mark();
    for (UnitInitialiser init : imported_units) init();
    if (before_display_hook) before_display_hook(show);

    open_display(800, 600, 16, 60);
    hide_pointer();
    register_show_media();

    show.countdown = 2000;
    show.scroll_x = 640.0f;
    show.apple_image = load_image("incbin::apple.png"_s, automatic_flags);
    show.sphere_image = load_image("incbin::sphere.png"_s, automatic_flags);
    show.x_angles = new_array("i", 64);
    show.y_angles = new_array("i", 64);
    centre_image_handle(show.sphere_image);
    show.credit_text = string_concat(" Tarvo77/Brinnacle presents 'Orvalline' for Brazenfall 2005"_s, "..."_s);
    show.music_handle = handle_from_object(load_sound("incbin::turbogirl.ogg"_s, 0));
    select_font_by_handle(load_image_font("incbin::alex.ttf"_s, 200, smooth_font));
    set_draw_colour(0, 160, 0);

    for (Int i = 0; i < 64; ++i) {
        show.x_angles->set_int(i, 10 * i - (10 * i / 360) * 360);
        show.y_angles->set_int(i, 3 * i - (3 * i / 360) * 360);
    }
    show.x_step = 1;
    show.y_step = 2;

    play_sound(downcast<Sound>(object_from_handle(show.music_handle)), NullObject);

    // The only look at the keyboard: Escape pressed at any time while loading.
    if (take_key_hits(key_escape) != 0) {
        flush_pending(show.show_mark);
        return 0;
    }

    scroller_scene(show);
    sphere_scene(show);
    farewell_screens(show);
}
