/*
 * Decides which key presses belong to the window and writes the help for them. BINDINGS drives the
 * matching, while viewer_key_help() words the same keys separately, so a changed binding needs
 * both edited.
 */
#include "host/core/viewer/keys.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <algorithm>

namespace pc {

namespace {

struct ViewerBinding {
    // A scancode names a key's place on the keyboard, so the bindings do not depend on the layout.
    SDL_Scancode key;
    // Must match exactly: Ctrl+F3 and Ctrl+Shift+F3 are different bindings, and Ctrl+Shift+F1 is
    // none.
    bool shift;  // Shift held as well as Ctrl
    ViewerKey action;
};

// Ctrl+Alt+F-keys switch the Linux console, so no binding uses Alt.
constexpr ViewerBinding BINDINGS[] = {
    {SDL_SCANCODE_F1, false, ViewerKey::PAUSE},
    {SDL_SCANCODE_F2, false, ViewerKey::FRAME_STEP},
    {SDL_SCANCODE_F3, false, ViewerKey::BACK},
    {SDL_SCANCODE_F4, false, ViewerKey::FORWARD},
    {SDL_SCANCODE_F3, true, ViewerKey::BACK_LONG},
    {SDL_SCANCODE_F4, true, ViewerKey::FORWARD_LONG},
    {SDL_SCANCODE_F8, false, ViewerKey::RESTART},
    {SDL_SCANCODE_F5, false, ViewerKey::SCREENSHOT},
    {SDL_SCANCODE_F6, false, ViewerKey::RECORD_SOUND},
    {SDL_SCANCODE_F7, false, ViewerKey::RECORD_VIDEO},
};

}  // namespace

const std::vector<ViewerKeyHelp>& viewer_key_help() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<ViewerKeyHelp> help = {
        {"Pause, Ctrl+F1", "pause or resume (virtual time stands still)"},
        {"Ctrl+F2", "one picture forward (pauses first)"},
        {"Ctrl+F3", "5 s back (replays from power-on with the keys given so far)"},
        {"Ctrl+F4", "5 s forward"},
        {"Ctrl+Shift+F3", "30 s back"},
        {"Ctrl+Shift+F4", "30 s forward"},
        {"Ctrl+F8", "restart from power-on (only the command line's keys)"},
        {"Ctrl+F5", "save a 4:3 screenshot, shot-NNNN.png in the --shot-dir"},
        {"Ctrl+F6", "start or stop recording the sound, sound-NNNN.wav in the --shot-dir"},
        {"Ctrl+F7", "start or stop recording a video, video-NNNN.mp4 in the --shot-dir"},
    };
    return help;
}

std::string viewer_keys_usage() {
    std::string text = "\nKeys of the window (they never reach the program):\n";
    auto add = [&text](const ViewerKeyHelp& line) {
        std::string left = std::string("  ") + line.keys;
        constexpr size_t COLUMN = 28;
        // Pads to column 28, or by one space after a longer text, so that the two never touch: "
        // Ctrl+F2" has 9 characters and gets 19 spaces.
        left.resize(std::max(COLUMN, left.size() + 1), ' ');
        text += left + line.what + "\n";
    };
    for (const ViewerKeyHelp& line : viewer_key_help()) add(line);
    // Full screen has no entry in BINDINGS, so its line is added to this text only.
    add({"F11, Alt+Enter", "full screen on or off"});
    return text;
}

std::optional<ViewerKey> viewer_key_for_sdl(int sdl_scancode, unsigned sdl_modifiers) {
    // Tested before the modifiers, so Pause works with or without them.
    if (sdl_scancode == SDL_SCANCODE_PAUSE) return ViewerKey::PAUSE;
    bool ctrl = sdl_modifiers & KMOD_CTRL;
    bool shift = sdl_modifiers & KMOD_SHIFT;
    // The GUI key counts as Alt, so Ctrl+GUI+F1 is not taken either. Lock keys are not looked at.
    bool alt = sdl_modifiers & (KMOD_ALT | KMOD_GUI);
    if (!ctrl || alt) return std::nullopt;
    for (const ViewerBinding& binding : BINDINGS)
        if (binding.key == sdl_scancode && binding.shift == shift) return binding.action;
    return std::nullopt;
}

}  // namespace pc
