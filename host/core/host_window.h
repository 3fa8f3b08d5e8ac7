// What the host needs of a window: its events and a place to present pictures. The SDL window
// is one; tests drive the host's key handling through one of their own, with no display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/viewer/keys.h"
#include "platform/chips/vga.h"

namespace pc {

class HostWindow {
  public:
    virtual ~HostWindow() = default;
    // Takes in the window's events: keys for the machine as make and break codes appended to
    // `codes`, the window's own keys to `keys`. With `wait_ms` > 0 it first waits that long at
    // most for an event, without spending CPU.
    virtual void pump(std::vector<uint8_t>& codes, std::vector<ViewerKey>& keys, int wait_ms) = 0;
    virtual bool close_requested() const = 0;
    // The window was uncovered, resized or switched to or from full screen.
    virtual bool redraw_wanted() const = 0;
    // A new picture, the one whose retrace began at virtual time `at`, or the same one with
    // another overlay (`overlay` empty: the picture alone).
    virtual void present(const ScreenPicture& picture, VirtualTime at,
                         const std::string& overlay) = 0;
};

}  // namespace pc
