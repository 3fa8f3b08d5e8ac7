// Watches a run of vexora through its show events: which scene began when, by the program's
// own step count and by the clock itself, with a hook for checks at a given moment.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "intro/show_events.h"
#include "platform/machine/machine.h"
#include "platform/testing/machine_fixture.h"

namespace intro_testing {

struct RecordedEvent {
    intro::ShowEvent event;
    int scene;
    int32_t clock_target;
    uint32_t clock;  // the shared clock at that moment
    pc::VirtualTime at;
};

class ShowRecorder {
  public:
    explicit ShowRecorder(pc::testing::MachineFixture& fixture);
    ~ShowRecorder();

    // Called for every event, after it is recorded.
    std::function<void(const RecordedEvent&)> on_event;

    const std::vector<RecordedEvent>& events() const { return events_; }
    std::optional<RecordedEvent> find(intro::ShowEvent event, int scene = -1) const;
    // Steps between the resynchronisation and the event, by clock_target and by the clock.
    int32_t target_steps(const RecordedEvent& e) const;
    int32_t clock_steps(const RecordedEvent& e) const;
    int last_scene_started() const;

  private:
    static void observe(intro::ShowEvent event, int scene, int32_t clock_target);
    static ShowRecorder* active_;
    pc::testing::MachineFixture& fixture_;
    std::vector<RecordedEvent> events_;
};

}  // namespace intro_testing
