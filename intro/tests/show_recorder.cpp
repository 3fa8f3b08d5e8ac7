/*
 * Turns the program's show events into a list that a test can search during or after a run. The
 * global observer is a plain function, so it reaches the live recorder through a static pointer;
 * it stamps each event with the shared clock and the machine's time, stores it, then calls the
 * test's hook. Step counts are measured from the recorded resynchronisation.
 */
#include "show_recorder.h"

#include <stdexcept>

namespace intro_testing {

ShowRecorder* ShowRecorder::active_ = nullptr;

ShowRecorder::ShowRecorder(pc::testing::MachineFixture& fixture) : fixture_(fixture) {
    // One recorder at a time: a second would take over both the pointer and the observer.
    active_ = this;
    intro::show_observer = &ShowRecorder::observe;
}

ShowRecorder::~ShowRecorder() {
    intro::show_observer = nullptr;
    active_ = nullptr;
}

void ShowRecorder::observe(intro::ShowEvent event, int scene, int32_t clock_target) {
    ShowRecorder& r = *active_;
    pc::Machine& m = r.fixture_.machine();
    r.events_.push_back({event, scene, clock_target, m.peek32(0x400 + 0xF0), m.now()});
    if (r.on_event) r.on_event(r.events_.back());
}

// Returns the earliest match; a negative scene matches any scene.
std::optional<RecordedEvent> ShowRecorder::find(intro::ShowEvent event, int scene) const {
    for (const RecordedEvent& e : events_)
        if (e.event == event && (scene < 0 || e.scene == scene)) return e;
    return std::nullopt;
}

int32_t ShowRecorder::target_steps(const RecordedEvent& e) const {
    auto resync = find(intro::ShowEvent::RESYNCHRONISED);
    if (!resync) throw std::logic_error("no resynchronisation recorded");
    return e.clock_target - resync->clock_target;
}

int32_t ShowRecorder::clock_steps(const RecordedEvent& e) const {
    auto resync = find(intro::ShowEvent::RESYNCHRONISED);
    if (!resync) throw std::logic_error("no resynchronisation recorded");
    // The unsigned difference is read as signed, so an event two steps before the
    // resynchronisation gives -2.
    return int32_t(e.clock - uint32_t(resync->clock_target));
}

int ShowRecorder::last_scene_started() const {
    int scene = 0;
    for (const RecordedEvent& e : events_)
        if (e.event == intro::ShowEvent::SCENE_STARTED) scene = e.scene;
    return scene;
}

}  // namespace intro_testing
