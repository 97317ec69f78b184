/*
 * Draws images and text as textured quads on the display of a GlGraphicsDriver. A draw passes
 * through texture_of, which uploads an image's frames the first time and afterwards hands out
 * their texture names. The textures are tied to a context by number: closing a display copies
 * their pictures back to memory, and the first draw under the next context uploads them again.
 * That shared bookkeeping lives in textures(), so a display must be closed here for its pictures
 * to survive. flip_display either sleeps in the FramePacer first or presents at once.
 */
#include "graphics/gl_draw_driver.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/unit.h"
#include "system/system.h"

const ObjectClass GlDrawDriver::klass{"GlDrawDriver", &DrawDriver::klass};

namespace {

class GlTexture;

// The context that textures can be used in (0: none open), and every texture
// alive, so that closing a display can keep their pictures.
struct Textures {
    Int live_context = 0;
    std::vector<GlTexture*> all;
};

Textures& textures() {
    static auto* t = new Textures();  // textures may be destroyed by a late flush
    return *t;
}

// The textures of an image, one per frame.
class GlTexture : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    explicit GlTexture(const Image& image)
        : width(image.width), height(image.height), frames(image.frames), filtered((image.flags & filtered_image) != 0) {
        textures().all.push_back(this);
    }

    ~GlTexture() override {
        auto& all = textures().all;
        // The constructor put this pointer in the list, so find succeeds; a pointer left behind
        // would be followed by the next close_display.
        all.erase(std::find(all.begin(), all.end(), this));
        release_names();
    }

    // Makes the frames' textures in the live context from `rgba` (every
    // frame, one after the other).
    void upload(const std::uint8_t* rgba) {
        names.assign(static_cast<std::size_t>(frames), 0);
        glGenTextures(frames, names.data());
        const GLint filter = filtered ? GL_LINEAR : GL_NEAREST;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (Int f = 0; f < frames; ++f) {
            glBindTexture(GL_TEXTURE_2D, names[static_cast<std::size_t>(f)]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Frame f starts at f * frame_bytes(): for 32 x 32 frames that is 4096 bytes each, so
            // frame 2 begins at byte 8192.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba + f * frame_bytes());
        }
        context = textures().live_context;
    }

    // Keeps the pictures in memory before their context goes away.
    void read_back() {
        // Names mean something only in the context that made them, so textures already read back
        // (context 0) or made in another context are passed over.
        if (context == 0 || context != textures().live_context) return;
        kept.resize(names.size() * frame_bytes());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (std::size_t f = 0; f < names.size(); ++f) {
            glBindTexture(GL_TEXTURE_2D, names[f]);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, kept.data() + f * frame_bytes());
        }
        release_names();
    }

    // The frame's texture in the live context, made again from the kept
    // pictures when it was made in an earlier one; 0 when there is none.
    GLuint name_of(Int frame) {
        // Needs an open display: context is 0 after a read-back and live contexts are numbered
        // from 1, so the mismatch triggers the new upload.
        if (context != textures().live_context) {
            if (kept.empty()) return 0;
            upload(kept.data());
            kept = {};
        }
        return names[static_cast<std::size_t>(frame)];
    }

    std::size_t frame_bytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }

    Int width, height, frames;
    bool filtered;
    Int context = 0;
    std::vector<GLuint> names;
    std::vector<std::uint8_t> kept;

private:
    void release_names() {
        // The exit handler may have taken the context away without a word.
        if (context != 0 && context == textures().live_context && !names.empty() && SDL_GL_GetCurrentContext()) {
            glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
        }
        context = 0;
    }
};

const ObjectClass GlTexture::klass{"GlTexture", &Object::klass};

// The texture of one frame of `image`, made on its first draw; 0 when the
// image has nothing to draw.
GLuint texture_of(Image& image, Int frame) {
    if (frame < 0 || frame >= image.frames || image.width <= 0 || image.height <= 0) return 0;
    auto* texture = downcast<GlTexture>(image.texture.get());
    if (!texture) {
        const std::size_t bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4 *
                                  static_cast<std::size_t>(image.frames);
        // A buffer too short for all the frames would make the upload read past its end; nothing
        // is stored then, so a later draw tries again.
        if (image.pixels.size() < bytes) return 0;
        texture = new GlTexture(image);
        image.texture = texture;
        texture->upload(image.pixels.data());
        image.pixels = {};  // resident in the texture now
    }
    return texture->name_of(frame);
}

GLubyte byte_of(Int component) { return static_cast<GLubyte>(component & 0xFF); }

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 128 / 255 still passes the alpha
// test of 0.5 on an opaque texel.
GLubyte alpha_byte(Float alpha) { return static_cast<GLubyte>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

GlDrawDriver::GlDrawDriver(GlGraphicsDriver* graphics, Int creation_flags)
    : graphics_(graphics),
      creation_flags_(creation_flags),
      pacer_([] { return milliseconds(); }, [](Int ms) { wait_milliseconds(ms); }) {}

void GlDrawDriver::create_display(Int width, Int height, Int depth, Int rate_and_flags) {
    // The close must come before open, which would destroy the old context itself and leave no
    // chance to read the textures back.
    close_display();
    graphics_->open(width, height, depth, rate_and_flags & 0xFFFF, creation_flags_);
    textures().live_context = graphics_->context_number();
    set_up_context();
}

// Runs after each open because a new context starts with OpenGL's default state, in which for
// instance texturing is off.
void GlDrawDriver::set_up_context() {
    const Int width = graphics_->width(), height = graphics_->height();
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);  // pixels, y down
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The mask blend, the only one there is.
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.5f);
}

void GlDrawDriver::close_display() {
    if (!graphics_->is_open()) return;
    // The read-back needs the old context current and live_context still set to its number, so
    // both the zeroing and the close wait until the loop is done.
    for (GlTexture* texture : textures().all) texture->read_back();
    textures().live_context = 0;
    pacer_.stop();
    pacing_ = Pacing::none;
    graphics_->close();
}

bool GlDrawDriver::display_open() const { return graphics_->is_open(); }

void GlDrawDriver::choose_pacing(Int rate) {
    pacer_.stop();
    pacing_ = Pacing::none;
    if (!graphics_->is_open()) return;
    if (rate <= 0) {
        graphics_->set_swap_interval(0);
        return;
    }
    // The result is not consulted: the measured times of up to 100 presents decide whether the
    // swap really waits.
    graphics_->set_swap_interval(1);
    // Black frames: the back buffer holds whatever the last clear left.
    const bool synced = retrace_sync_confirmed(rate, [] { return milliseconds(); }, [this] { present(); });
    if (synced) {
        pacing_ = Pacing::retrace_sync;
        return;
    }
    // Without this a swap that waits for the retrace could block on top of the pacer's sleep.
    graphics_->set_swap_interval(0);
    pacing_ = Pacing::timer;
    pacer_.start(rate);
}

void GlDrawDriver::present() { graphics_->swap(); }

void GlDrawDriver::hide_pointer() { graphics_->hide_pointer(); }

void GlDrawDriver::clear_screen(const DrawState& state) {
    if (!graphics_->is_open()) return;
    const Colour& c = state.clear_colour;
    glClearColor(byte_of(c.red) / 255.0f, byte_of(c.green) / 255.0f, byte_of(c.blue) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlDrawDriver::flip_display() {
    if (!graphics_->is_open()) return;
    // The sleep comes before the swap so that the picture appears at the slot; with retrace sync
    // the swap itself waits.
    if (pacing_ == Pacing::timer) pacer_.wait_for_next_slot();
    graphics_->swap();
}

void GlDrawDriver::draw_frame(Image* image, Int frame, Float left, Float top, const DrawState& state) {
    const GLuint texture = texture_of(*image, frame);
    if (texture == 0) return;
    const Colour& c = state.colour;
    glColor4ub(byte_of(c.red), byte_of(c.green), byte_of(c.blue), alpha_byte(state.alpha));
    glBindTexture(GL_TEXTURE_2D, texture);
    const Float right = left + static_cast<Float>(image->width), bottom = top + static_cast<Float>(image->height);
    glBegin(GL_QUADS);
    // The first uploaded row lies at texture coordinate 0 and y runs down the screen, so 0 goes
    // with top to keep the picture upright.
    glTexCoord2f(0, 0); glVertex2f(left, top);
    glTexCoord2f(1, 0); glVertex2f(right, top);
    glTexCoord2f(1, 1); glVertex2f(right, bottom);
    glTexCoord2f(0, 1); glVertex2f(left, bottom);
    glEnd();
}

void GlDrawDriver::draw_image(Image* image, Float x, Float y, Int frame, const DrawState& state) {
    if (!graphics_->is_open() || image == NullObject) return;
    // The handle is the image's point that lands on (x, y): x 100 with handle_x 16 and origin 0
    // gives a left edge of 84.
    draw_frame(image, frame, x - image->handle_x + state.origin_x, y - image->handle_y + state.origin_y, state);
}

void GlDrawDriver::draw_text(String* text, Float x, Float y, const DrawState& state) {
    if (!graphics_->is_open() || text == NullObject) return;
    const ImageFont* font = state.font ? state.font.get() : default_image_font();
    if (!font) return;
    const Float view_left = static_cast<Float>(state.viewport_x), view_top = static_cast<Float>(state.viewport_y);
    // A viewport size of 0 stands for the whole display's size.
    const Float view_right = view_left + static_cast<Float>(state.viewport_width ? state.viewport_width : graphics_->width());
    const Float view_bottom = view_top + static_cast<Float>(state.viewport_height ? state.viewport_height : graphics_->height());
    layout_text(*font, text, x + state.origin_x - state.handle_x, y + state.origin_y - state.handle_y,
                [&](const Glyph& glyph, Float left, Float top) {
                    Image* image = glyph.image;
                    // Edges that only touch count as outside: with view_left 0, a 10-pixel glyph
                    // at -10 is skipped and one at -9 is drawn.
                    if (left >= view_right || top >= view_bottom || left + static_cast<Float>(image->width) <= view_left ||
                        top + static_cast<Float>(image->height) <= view_top) {
                        return;
                    }
                    draw_frame(image, 0, left, top, state);
                });
}

Int unit_init_gl_2d() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_system();
    // Creates the driver that the next line fetches; in the other order GlDrawDriver would hold
    // none.
    unit_init_gl_graphics();
    set_draw_driver(new GlDrawDriver(gl_graphics_driver(), gl_double_buffered));
    return 0;
}
