// The show itself: twenty scenes in one fixed order, each a counted loop of frames paced by
// the shared clock, with the palette fades between them.
#pragma once

namespace intro {

inline constexpr int SCENE_COUNT = 20;
inline constexpr int SHOW_STEPS = 896;  // clock steps from the resynchronisation to the end

// Start-up preparations: zoom tables, the tube's first placement and velocity, the tunnel.
void prepare_scenes();

// Scenes 1 to 20. Leaves through the exit path on Esc, or when "t1rw.$$$" cannot be read.
void play_scenes();

}  // namespace intro
