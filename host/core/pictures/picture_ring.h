// The pictures the machine has finished, each with the virtual time its retrace began, on
// their way from the machine's thread to the window's. At each refresh of the display the
// window takes the one whose time matches the sound then leaving the speaker, so that picture
// and sound are seen and heard together; the pictures it passes over are never shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/chips/vga.h"

namespace pc {

struct TimedPicture {
    ScreenPicture picture;
    VirtualTime at = 0;
};

// Which of `times` (ascending) to show at a refresh whose sound is at virtual time `heard`:
// the newest at most `tolerance` ahead of it, so that a picture lands on the refresh nearest
// to its sound. Without a sound clock (no device, or it stands still), the newest. nullopt
// when every picture is still to come.
std::optional<size_t> choose_picture(const std::vector<VirtualTime>& times,
                                     std::optional<VirtualTime> heard, VirtualTime tolerance);

class PictureRing {
  public:
    // More pictures than this in flight means the window has stopped taking them: the oldest
    // go. A sound latency of 30 ms holds about three 70 Hz pictures.
    static constexpr size_t CAPACITY = 8;

    // The machine's thread. A picture earlier than the newest starts a new timeline (the
    // machine was powered on again for a seek back): the ones before it are forgotten.
    void push(const ScreenPicture& picture, VirtualTime at);

    // The window's thread: moves the picture choose_picture() picks into `shown` and
    // returns true; false when there is nothing new to show. `passed_over` gets the
    // pictures that went unshown since the last call.
    bool take(std::optional<VirtualTime> heard, VirtualTime tolerance, TimedPicture& shown,
              uint64_t& passed_over);

    size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::deque<TimedPicture> pictures_;
    std::vector<ScreenPicture> spare_;  // storage of pictures already shown, to reuse
    uint64_t dropped_ = 0;              // pushed out by newer ones, not yet reported
};

}  // namespace pc
