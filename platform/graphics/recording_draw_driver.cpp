/*
 * Turns drawing calls into a list that a test can read back. Each override goes through record,
 * which appends an entry, copies the drawing state when it is given one, and returns the entry so
 * that the caller can add its own arguments. Whether a display is open decides if closing and
 * flipping leave an entry; clearing and drawing are noted either way.
 */
#include "graphics/recording_draw_driver.h"

#include "runtime/error.h"

const ObjectClass RecordingDrawDriver::klass{"RecordingDrawDriver", &DrawDriver::klass};

DrawCall& RecordingDrawDriver::record(DrawCall::Kind kind, const DrawState* state) {
    // The reference points into the vector, so it holds only until the next call is recorded;
    // callers fill it in at once.
    DrawCall& call = calls.emplace_back();
    call.kind = kind;
    if (state) {
        call.colour = state->colour;
        call.alpha = state->alpha;
        call.clear_colour = state->clear_colour;
        call.blend = state->blend;
        call.font = state->font;
    }
    return call;
}

void RecordingDrawDriver::create_display(Int width, Int height, Int depth, Int rate_and_flags) {
    // Throwing before record keeps a refused display out of the list and leaves open_ as it was.
    if (refuse_with) throw_object(refuse_with);
    DrawCall& call = record(DrawCall::Kind::create_display, nullptr);
    call.width = width;
    call.height = height;
    call.depth = depth;
    call.rate_and_flags = rate_and_flags;
    open_ = true;
}

void RecordingDrawDriver::close_display() {
    if (!open_) return;
    record(DrawCall::Kind::close_display, nullptr);
    open_ = false;
}

void RecordingDrawDriver::choose_pacing(Int rate) { record(DrawCall::Kind::choose_pacing, nullptr).width = rate; }

void RecordingDrawDriver::present() { record(DrawCall::Kind::present, nullptr); }

void RecordingDrawDriver::hide_pointer() { record(DrawCall::Kind::hide_pointer, nullptr); }

void RecordingDrawDriver::clear_screen(const DrawState& state) { record(DrawCall::Kind::clear_screen, &state); }

void RecordingDrawDriver::flip_display() {
    if (!open_) return;
    record(DrawCall::Kind::flip_display, nullptr);
    // The entry is already in the list, so the callback can read it or record further calls.
    if (on_flip) on_flip();
}

void RecordingDrawDriver::draw_image(Image* image, Float x, Float y, Int frame, const DrawState& state) {
    DrawCall& call = record(DrawCall::Kind::draw_image, &state);
    call.image = image;
    call.x = x;
    call.y = y;
    call.frame = frame;
}

void RecordingDrawDriver::draw_text(String* text, Float x, Float y, const DrawState& state) {
    DrawCall& call = record(DrawCall::Kind::draw_text, &state);
    call.text = std::u16string(text->units());
    call.x = x;
    call.y = y;
}
