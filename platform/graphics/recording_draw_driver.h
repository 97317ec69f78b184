// A draw driver for tests: it keeps every call with its arguments and the
// drawing state at that moment, and draws nothing.
//
//     auto* recorder = new RecordingDrawDriver();
//     set_draw_driver(recorder);
//     ... run the code under test ...
//     for (const DrawCall& call : recorder->calls) ...
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graphics/graphics.h"

struct DrawCall {
    enum class Kind { create_display, close_display, present, choose_pacing, hide_pointer, clear_screen, flip_display, draw_image, draw_text };
    Kind kind;
    Float x = 0, y = 0;
    Int frame = 0;
    Image* image = nullptr;   // not counted: compare by identity only
    std::u16string text;      // draw_text's code units
    Int width = 0, height = 0, depth = 0, rate_and_flags = 0;  // create_display, choose_pacing (rate in width)
    Colour colour;            // drawing state at the call
    Float alpha = 1;
    Colour clear_colour;
    BlendMode blend = BlendMode::mask;
    ImageFont* font = nullptr;  // not counted
};

class RecordingDrawDriver : public DrawDriver {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    std::vector<DrawCall> calls;
    // Runs after each recorded flip (a test's virtual clock can move on here).
    std::function<void()> on_flip;
    // When set, create_display throws this message, as a missing mode would.
    String* refuse_with = nullptr;

    void create_display(Int width, Int height, Int depth, Int rate_and_flags) override;
    void close_display() override;
    bool display_open() const override { return open_; }
    void choose_pacing(Int rate) override;
    void present() override;
    void hide_pointer() override;
    void clear_screen(const DrawState& state) override;
    void flip_display() override;
    void draw_image(Image* image, Float x, Float y, Int frame, const DrawState& state) override;
    void draw_text(String* text, Float x, Float y, const DrawState& state) override;

private:
    DrawCall& record(DrawCall::Kind kind, const DrawState* state);
    bool open_ = false;
};
