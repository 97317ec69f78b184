// Scenes run on the recording draw driver and the virtual clock, split into
// frames at each flip.
#pragma once

#include <vector>

#include "graphics/recording_draw_driver.h"
#include "show.h"
#include "virtual_system.h"

// The calls of one frame, without its closing flip.
using Frame = std::vector<DrawCall>;

inline std::vector<Frame> split_frames(const std::vector<DrawCall>& calls) {
    std::vector<Frame> frames(1);
    for (const DrawCall& call : calls) {
        if (call.kind == DrawCall::Kind::flip_display) frames.emplace_back();
        else frames.back().push_back(call);
    }
    frames.pop_back();  // what follows the last flip is no frame
    return frames;
}

// A display on the recording driver, as the start-up leaves it, and the
// virtual clock; counts the flips so a test's clock can follow the frames.
struct RecordedDisplay {
    RecordingDrawDriver* recorder = new RecordingDrawDriver();
    VirtualSystem* clock = new VirtualSystem();
    Int flips = 0;

    RecordedDisplay() {
        set_draw_driver(recorder);
        set_system_driver(clock);
        open_display(800, 600, 16, 60);
        recorder->calls.clear();
        recorder->on_flip = [this] { ++flips; };
    }
    ~RecordedDisplay() {
        set_draw_driver(NullObject);
        set_system_driver(NullObject);
    }
};
