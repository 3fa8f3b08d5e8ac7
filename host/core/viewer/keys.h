// The window's own keys: pause, frame step, seeks, restart, screenshot and recordings. They
// are Ctrl with a function key (or Pause), as emulator users know them, so that they also work
// in full screen; their presses and releases never reach the virtual keyboard. Ctrl itself
// does reach it, as on any emulator: a program sees a modifier come and go, nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

enum class ViewerKey : uint8_t {
    PAUSE,         // pause or resume
    FRAME_STEP,    // one picture forward (pauses a running show first)
    BACK,          // 5 s back
    FORWARD,       // 5 s forward
    BACK_LONG,     // 30 s back
    FORWARD_LONG,  // 30 s forward
    RESTART,       // power on again
    SCREENSHOT,    // a numbered 4:3 PNG
    RECORD_SOUND,  // start or stop a numbered WAV
    RECORD_VIDEO,  // start or stop a numbered video
    // The window went to full screen or back (F11, Alt+Enter): it switches itself and says
    // which way it went, for the overlay's line. No binding below; its help line is apart.
    FULL_SCREEN_ON,
    FULL_SCREEN_OFF,
};

struct ViewerKeyHelp {
    const char* keys;  // as printed in the help, e.g. "Ctrl+F5"
    const char* what;
};

// One line per key, in the order of the enumeration: for --help, the README and tests.
const std::vector<ViewerKeyHelp>& viewer_key_help();
std::string viewer_keys_usage();

// The window key (an SDL_Scancode with the SDL_Keymod bits held) as a viewer key, or nothing
// when it is a key for the machine.
std::optional<ViewerKey> viewer_key_for_sdl(int sdl_scancode, unsigned sdl_modifiers);

}  // namespace pc
