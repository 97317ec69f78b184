// A system driver for tests: a clock the test sets, waits that only move the
// clock, and key events the test scripts.
#pragma once

#include <functional>
#include <vector>

#include "system/system.h"

class VirtualSystem : public SystemDriver {
public:
    // The clock's reading: by default it stands still at `now`. A test that
    // wants readings frame by frame sets `reading` (called on every read).
    Int now = 1'000'000;
    std::function<Int()> reading;
    Int reads = 0;

    // Every wait, in order; each moves `now` on by its length.
    std::vector<Int> waits;
    std::function<void(Int ms)> on_wait;

    // Called on every poll, with the number of polls before it.
    std::function<void(Int poll)> on_poll;
    Int polls = 0;

    Int milliseconds() override {
        ++reads;
        return reading ? reading() : now;
    }
    void wait_milliseconds(Int ms) override {
        waits.push_back(ms);
        now += ms;
        if (on_wait) on_wait(ms);
    }
    void poll_events() override {
        if (on_poll) on_poll(polls);
        ++polls;
    }
};
