/*
 * Spaces presents by computing each slot from a fixed count start rather than from the previous
 * slot, so the remainder of the Int division does not add up, and separately judges from measured
 * present times whether the display does the spacing itself.
 */
#include "graphics/frame_pacer.h"

#include <cstdlib>

namespace {

constexpr std::int64_t max_early_ms = 1000;

}  // namespace

void FramePacer::start(Int rate) {
    rate_ = rate;
    restart_at(now_());
}

void FramePacer::restart_at(Int now) {
    count_start_ = now;
    slots_ = 0;
}

void FramePacer::wait_for_next_slot() {
    if (rate_ <= 0) return;
    const Int now = now_();
    const std::int64_t slot = count_start_ + (slots_ + 1) * 1000 / rate_;
    const std::int64_t early_by = slot - now;
    if (early_by <= 0 || early_by >= max_early_ms) {
        restart_at(now);
        return;
    }
    ++slots_;
    sleep_(static_cast<Int>(early_by));
}

bool retrace_sync_confirmed(Int rate, const FramePacer::Clock& now, const std::function<void()>& present, Int attempts) {
    if (rate <= 0) return false;
    const Int period = 1000 / rate;
    Int in_a_row = 0;
    Int before = now();
    for (Int i = 0; i < attempts; ++i) {
        present();
        const Int after = now();
        // At rate 60 the period is 16, so 15, 16 or 17 ms counts and anything else resets the run.
        in_a_row = std::abs(std::int64_t{after} - before - period) <= 1 ? in_a_row + 1 : 0;
        if (in_a_row == 3) return true;
        before = after;
    }
    return false;
}
