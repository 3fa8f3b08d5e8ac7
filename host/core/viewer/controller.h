// What the window's own keys do to a run, without any display: the pause state, where a seek
// lands, the keys a replay must give again, and the line the overlay shows.
//
// Seeking is replay. A run is a pure function of its keys and their virtual times, so going
// back means powering on again, giving the same keys at the same times and running headless
// to the target; going forward just runs headless from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/viewer/keys.h"
#include "platform/machine/virtual_time.h"

namespace pc {

inline constexpr VirtualTime SEEK_STEP = 5 * PS_PER_SECOND;
inline constexpr VirtualTime SEEK_STEP_LONG = 30 * PS_PER_SECOND;
// Window keys reach the machine this long after the pace that took them in, through a timer
// at an exact virtual time, so that a replay can give them at that very time again.
inline constexpr VirtualTime KEY_DELIVERY_DELAY = PS_PER_MS;

enum class ViewerCommand : uint8_t {
    PAUSE,
    RESUME,
    STEP,     // run to the next picture, then stand still
    SEEK,     // to `target`
    RESTART,  // power on again with the command line's keys only
    SCREENSHOT,
    RECORD_SOUND,
    RECORD_VIDEO,
    FULL_SCREEN_ON,  // only said: the window has switched already
    FULL_SCREEN_OFF,
};

struct ViewerAction {
    ViewerCommand command;
    VirtualTime target = 0;  // for SEEK
};

class ViewerController {
  public:
    // What `key` asks for when pressed at virtual time `now`.
    ViewerAction on_key(ViewerKey key, VirtualTime now);

    bool paused() const { return paused_; }
    void set_paused(bool paused) { paused_ = paused; }

  private:
    bool paused_ = false;
};

// Make and break codes that the window gave the machine at one virtual time.
struct KeyBatch {
    VirtualTime at;
    std::vector<uint8_t> codes;
};

// Everything a run of the window started from: what to give again, and where to stop
// running headless.
struct ReplayPlan {
    std::vector<KeyBatch> keys;           // in time order
    std::optional<VirtualTime> fast_to;   // run headless up to here, then in real time
    std::optional<VirtualTime> pause_at;  // stand still there
};

// The plan that replays `keys` up to (not including) `target` and runs headless to it.
ReplayPlan replay_to(const std::vector<KeyBatch>& keys, VirtualTime target, bool paused);

// "12.345 s"
std::string seconds_text(VirtualTime t);
// The overlay's line: what happened, the virtual time, and the screen as the host sees it.
std::string overlay_line(std::string_view what, VirtualTime now, std::string_view screen);
// The screen a video mode shows, as far as the host can tell.
std::string screen_name(uint8_t video_mode);

}  // namespace pc
