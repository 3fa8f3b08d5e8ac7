/*
 * Runs timer callbacks in order of deadline and, among equal deadlines, of slot. Arming and
 * disarming a timer report to the timeline, which mirrors the deadline in due_at_ and caches the
 * earliest one with its slot. A full scan is needed only when the cached event is disarmed or
 * moves later, or when a timer is removed. run_due_events takes its events from that cache, so
 * callbacks may arm or disarm timers while it loops.
 */
#include "platform/machine/timeline.h"

#include <algorithm>

namespace pc {

void Timer::arm_at(VirtualTime deadline) {
    const VirtualTime was_due = armed_ ? deadline_ : UINT64_MAX;
    deadline_ = deadline;
    armed_ = true;
    timeline_.timer_armed(*this, was_due);
}

void Timer::disarm() {
    const VirtualTime was_due = armed_ ? deadline_ : UINT64_MAX;
    armed_ = false;
    timeline_.timer_disarmed(*this, was_due);
}

Timer& Timeline::add_timer(std::function<void()> callback) {
    timers_.push_back(
        std::unique_ptr<Timer>(new Timer(*this, std::move(callback), timers_.size())));
    due_at_.push_back(UINT64_MAX);
    return *timers_.back();
}

void Timeline::remove_timer(Timer& timer) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const std::unique_ptr<Timer>& t) { return t.get() == &timer; });
    if (it != timers_.end()) {
        due_at_.erase(due_at_.begin() + (it - timers_.begin()));
        it = timers_.erase(it);
        // Later timers move down one place, and their slots must follow or they would index
        // another timer's entry in due_at_.
        for (; it != timers_.end(); ++it) --(*it)->slot_;
    }
    find_next_deadline();
}

// Only a timer that was the next event, or that now comes before it, moves the next event.
void Timeline::timer_armed(const Timer& timer, VirtualTime was_due) {
    due_at_[timer.slot_] = timer.deadline_;
    if (timer.deadline_ < next_deadline_ ||
        (timer.deadline_ == next_deadline_ && timer.slot_ < next_slot_)) {
        next_deadline_ = timer.deadline_;
        next_slot_ = timer.slot_;
        next_event_moved();
    } else if (was_due == next_deadline_ && timer.slot_ == next_slot_ &&
               timer.deadline_ != was_due) {
        // This timer was next and has moved later, so another may now come first.
        find_next_deadline();
    }
}

void Timeline::timer_disarmed(const Timer& timer, VirtualTime was_due) {
    due_at_[timer.slot_] = UINT64_MAX;
    if (was_due == next_deadline_ && timer.slot_ == next_slot_) find_next_deadline();
}

void Timeline::find_next_deadline() {
    VirtualTime next = UINT64_MAX;
    size_t slot = 0;
    for (size_t i = 0; i < due_at_.size(); ++i)
        if (due_at_[i] < next) {
            next = due_at_[i];
            slot = i;
        }
    next_deadline_ = next;
    next_slot_ = slot;
    next_event_moved();
}

void Timeline::run_due_events(VirtualTime until) {
    while (next_deadline_ <= until && next_deadline_ != UINT64_MAX) {
        const VirtualTime deadline = next_deadline_;
        Timer& due = *timers_[next_slot_];
        if (deadline > now_) now_ = deadline;
        // Disarmed before the callback runs, so that a re-arm inside it stands.
        due.armed_ = false;
        ++happenings_;
        timer_disarmed(due, deadline);
        due.callback_();
    }
}

}  // namespace pc
