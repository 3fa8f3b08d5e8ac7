/*
 * Schedules key batches, seek arrivals and pauses as timers on the machine's virtual clock.
 * start() queues the keys before it begins a seek, and the hooks tell the host when a target or
 * pause is reached.
 */
#include "host/core/viewer/replay.h"

#include "host/core/timed_keys.h"

namespace pc {

Replay::Replay(Machine& machine, Hooks hooks) : machine_(machine), hooks_(std::move(hooks)) {}

Replay::~Replay() {
    // The timers' callbacks capture this object, so they must go before it does; the machine must
    // outlive it.
    for (Timer* timer : timers_) machine_.remove_timer(*timer);
}

void Replay::start(const ReplayPlan& plan) {
    for (const KeyBatch& batch : plan.keys) give_at(batch);
    // When both times are equal, the seek carries the pause to arrive() as a flag and no separate
    // pause timer is added.
    bool pause_on_arrival = plan.pause_at && plan.fast_to && *plan.pause_at == *plan.fast_to;
    if (plan.fast_to && *plan.fast_to > machine_.now()) {
        fast_forward(*plan.fast_to, pause_on_arrival);
    }
    if (plan.pause_at && !pause_on_arrival) {
        Timer& pause = machine_.add_timer([this] { hooks_.pause_reached(); });
        pause.arm_at(*plan.pause_at);
        timers_.push_back(&pause);
    }
}

void Replay::give_at(const KeyBatch& batch) {
    // One timer gives every batch in turn: a timer a key would slow down every event of a
    // long session.
    if (!key_timer_) {
        key_timer_ = &machine_.add_timer([this] {
            give_scancodes(machine_, key_batches_.front().codes);
            key_batches_.pop_front();
            if (!key_batches_.empty()) key_timer_->arm_at(key_batches_.front().at);
        });
        timers_.push_back(key_timer_);
    }
    key_batches_.push_back(batch);
    // An armed timer already waits for an earlier batch; its callback moves on to this one.
    if (!key_timer_->armed()) key_timer_->arm_at(key_batches_.front().at);
}

void Replay::fast_forward(VirtualTime target, bool pause_after) {
    fast_to_ = target;
    pause_after_arrival_ = pause_after;
    step_pending_ = false;
    if (!arrival_timer_) {
        arrival_timer_ = &machine_.add_timer([this] { arrive(); });
        timers_.push_back(arrival_timer_);
    }
    arrival_timer_->arm_at(target);
}

void Replay::arrive() {
    // Cleared before the hook runs, so seeking() is already false there and a new seek begun
    // inside it is not wiped afterwards.
    fast_to_.reset();
    bool pause = pause_after_arrival_;
    pause_after_arrival_ = false;
    hooks_.arrived(machine_.now(), pause);
}

}  // namespace pc
