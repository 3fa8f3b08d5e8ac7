/*
 * Hands each event to the observer, if one is set, with the current scene and clock target.
 */
#include "intro/show_events.h"

#include "intro/display.h"

namespace intro {

ShowObserver show_observer = nullptr;
int current_scene = 0;

void report(ShowEvent event) {
    if (show_observer) show_observer(event, current_scene, clock_reader.clock_target);
}

}  // namespace intro
