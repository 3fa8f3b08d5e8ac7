// The last picture the monitor scanned for a sink that asked for one. A still screen (a menu,
// a caption) is not drawn again: the screen state tells when anything that shows has changed.
#pragma once

#include "host/core/pictures/screen_state.h"
#include "platform/chips/vga.h"
#include "platform/machine/machine.h"

namespace pc {

class PictureCache {
  public:
    // Draws the screen again when it changed since the last update; returns whether it did.
    bool update(Machine& machine, Vga& vga, VirtualTime at);

    bool have_picture() const { return have_picture_; }
    const ScreenPicture& picture() const { return picture_; }
    // When the retrace of the picture's frame began.
    VirtualTime picture_at() const { return picture_at_; }

    // Whether the window has shown the picture yet.
    bool shown() const { return shown_; }
    void set_shown(bool shown) { shown_ = shown; }

  private:
    ScreenPicture picture_;
    ScreenState state_;  // what picture_ was drawn from
    VirtualTime picture_at_ = 0;
    bool have_picture_ = false;
    bool shown_ = true;
};

}  // namespace pc
