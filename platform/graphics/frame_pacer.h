// Frame pacing: the millisecond timer that spaces the presents when the
// display's retrace cannot be relied on, and the test that decides whether it
// can.
//
//     FramePacer pacer(milliseconds, wait_milliseconds);
//     pacer.start(60);             // slots at 16, 33, 50, 66 ... ms from now
//     ...
//     pacer.wait_for_next_slot();  // sleeps until the next slot, then present
//
// Slot n lies n * 1000 / rate milliseconds (Int division) after the moment the
// count started, so 60 slots take exactly one second. A call that comes at or
// after its slot (drawing fell behind), or a second or more before it (the
// clock jumped back), does not sleep and restarts the count from that moment.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/types.h"

class FramePacer {
public:
    using Clock = std::function<Int()>;       // whole milliseconds
    using Sleep = std::function<void(Int)>;   // blocks for that many milliseconds

    FramePacer(Clock now, Sleep sleep) : now_(std::move(now)), sleep_(std::move(sleep)) {}

    // Starts counting slots of 1000 / rate milliseconds from now. A rate of 0
    // or less turns the pacing off: wait_for_next_slot then returns at once.
    void start(Int rate);
    void stop() { rate_ = 0; }
    bool running() const { return rate_ > 0; }

    // Sleeps until the next slot, or restarts the count as described above.
    void wait_for_next_slot();

private:
    void restart_at(Int now);

    Clock now_;
    Sleep sleep_;
    Int rate_ = 0;
    Int count_start_ = 0;       // milliseconds() when the count (re)started
    std::int64_t slots_ = 0;    // slots passed since then
};

// Presents up to `attempts` times and times each present in whole
// milliseconds; true as soon as three in a row each took 1000 / rate
// milliseconds within one millisecond either way (the present then waits for
// the retrace), false when that never happens.
bool retrace_sync_confirmed(Int rate, const FramePacer::Clock& now, const std::function<void()>& present,
                            Int attempts = 100);
