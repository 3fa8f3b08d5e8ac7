// Where the show stands, for whoever watches it from outside (tests, tools). The program itself
// never looks at this; with no observer set nothing is reported.
#pragma once

#include <cstdint>

namespace intro {

enum class ShowEvent : uint8_t {
    RESYNCHRONISED,  // start-up done, clock_target set to the clock
    SCENE_STARTED,   // a scene begins, before anything it does before its loop
    EXITING,         // the exit path begins
};

// scene: 1..20, or 0 before the first scene; clock_target as it stands at that moment.
using ShowObserver = void (*)(ShowEvent event, int scene, int32_t clock_target);

extern ShowObserver show_observer;
// The scene being played (0 during the start-up).
extern int current_scene;

void report(ShowEvent event);

}  // namespace intro
