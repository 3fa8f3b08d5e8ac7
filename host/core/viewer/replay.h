// The run's side of seeking by replay: the window's keys given at their exact virtual times (so
// a replay gives them again at those very times), running headless to a seek's target, standing
// still at a --pause-at time, and the frame step. Host-neutral: what happens on arrival or at
// the pause (the sound held, the overlay's line, waiting for keys) is the host's, through the
// two callbacks.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "host/core/viewer/controller.h"
#include "platform/machine/machine.h"

namespace pc {

class Replay {
  public:
    struct Hooks {
        // A headless stretch reached its target; `pause` says whether to stand still there.
        std::function<void(VirtualTime at, bool pause)> arrived;
        // The plan's pause_at came.
        std::function<void()> pause_reached;
    };

    Replay(Machine& machine, Hooks hooks);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // Gives the plan's keys at their times, runs headless to its target and arms its pause.
    void start(const ReplayPlan& plan);
    // Gives the batch's codes at its time; batches come in time order (a replay's are all
    // before the target, the window's later ones after it).
    void give_at(const KeyBatch& batch);
    // Runs headless up to `target`; `pause_after` stands still there.
    void fast_forward(VirtualTime target, bool pause_after);

    bool seeking() const { return fast_to_.has_value(); }
    const std::optional<VirtualTime>& seeking_to() const { return fast_to_; }

    // A frame step runs to the next picture, unheard, then stands still.
    void start_step() { step_pending_ = true; }
    void end_step() { step_pending_ = false; }
    bool step_pending() const { return step_pending_; }

  private:
    void arrive();

    Machine& machine_;
    Hooks hooks_;
    std::vector<Timer*> timers_;
    std::deque<KeyBatch> key_batches_;  // keys still to give, in time order
    Timer* key_timer_ = nullptr;
    Timer* arrival_timer_ = nullptr;
    std::optional<VirtualTime> fast_to_;  // headless until here
    bool pause_after_arrival_ = false;
    bool step_pending_ = false;
};

}  // namespace pc
