// The machine's one clock of virtual time and the events on it. A device owns its timers; a
// timer's callback runs when virtual time reaches its deadline, and a periodic device re-arms
// from the previous deadline. Devices read the time and arm their timers; only the machine
// (which is a Timeline) moves the time on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/machine/virtual_time.h"

namespace pc {

class Timeline;

class Timer {
  public:
    void arm_at(VirtualTime deadline);
    void disarm();
    bool armed() const { return armed_; }
    VirtualTime deadline() const { return deadline_; }

  private:
    friend class Timeline;
    Timer(Timeline& timeline, std::function<void()> callback, size_t slot)
        : timeline_(timeline), callback_(std::move(callback)), slot_(slot) {}
    Timeline& timeline_;
    std::function<void()> callback_;
    size_t slot_;  // its place in the timeline's list, which is also the order of equal deadlines
    VirtualTime deadline_ = 0;
    bool armed_ = false;
};

class Timeline {
  public:
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    VirtualTime now() const { return now_; }
    Timer& add_timer(std::function<void()> callback);
    void remove_timer(Timer& timer);

  protected:
    Timeline() = default;
    virtual ~Timeline() = default;
    // The next event moved (a timer armed before it, or it was disarmed or run).
    virtual void next_event_moved() {}
    // The earliest deadline first; of equal ones, the timer added first.
    void run_due_events(VirtualTime until);

    VirtualTime now_ = 0;
    VirtualTime next_deadline_ = UINT64_MAX;
    // Counts events run (and, for the machine, interrupts taken), so a poll can tell that its
    // read's cycle had one.
    uint64_t happenings_ = 0;

  private:
    friend class Timer;
    void timer_armed(const Timer& timer, VirtualTime was_due);
    void timer_disarmed(const Timer& timer, VirtualTime was_due);
    void find_next_deadline();

    std::vector<std::unique_ptr<Timer>> timers_;
    // Each timer's deadline by its slot, UINT64_MAX while disarmed: the next event is looked
    // for in one small array.
    std::vector<VirtualTime> due_at_;
    size_t next_slot_ = 0;  // the first timer due at next_deadline_
};

}  // namespace pc
