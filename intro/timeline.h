// vexora from start to end: the start-up with the title logo, the scenes, the exit path.
#pragma once

#include <cstdint>

namespace intro {

inline constexpr int LOGO_X = 10;
inline constexpr int LOGO_Y = 79;
inline constexpr uint16_t LOGO_FADE_RETRACES = 128;

// Start-up steps 1 to 10: mode 13h, the swap file, the logo, the palettes, the scenes'
// preparations, the logo faded in from black, and the resynchronisation with the clock.
void start_up();

// The program's main routine: the loaded image, the start-up, the scenes, the exit path.
[[noreturn]] void vexora_main();

}  // namespace intro
