// The sound menu's answers, which the show's own words do not give away: the window's overlay
// shows them once when the launcher first asks its question (HostProgram::hint).
#pragma once

namespace apps {

inline constexpr char MENU_QUESTION[] = "Select your sound-machine";
// \xFA is the text font's middle dot.
inline constexpr char MENU_ANSWERS[] =
    "2 2 5 1 Sound Blaster Pro \xFA 3 4 5 1 UltraSound \xFA 4 no sound";

}  // namespace apps
