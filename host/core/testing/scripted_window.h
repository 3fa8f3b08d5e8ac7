// A window for tests, with no display: a script says which keys come at each look at the
// window's events, and the last picture presented is kept with the virtual time its retrace began.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/host_window.h"
#include "platform/machine/machine.h"

namespace pc::testing {

class ScriptedWindow : public HostWindow {
  public:
    struct Look {
        VirtualTime now;
        bool standing_still;  // the host waits for an event: the machine is paused
    };
    // Called at every look at the window's events.
    using Script = std::function<void(ScriptedWindow& window, const Look& look,
                                      std::vector<ViewerKey>& keys, std::vector<uint8_t>& codes)>;

    explicit ScriptedWindow(Script script) : script_(std::move(script)) {}

    void pump(std::vector<uint8_t>& codes, std::vector<ViewerKey>& keys, int wait_ms) override {
        script_(*this, Look{Machine::current().now(), wait_ms > 0}, keys, codes);
    }
    bool close_requested() const override { return closed_; }
    bool redraw_wanted() const override { return false; }
    void present(const ScreenPicture& picture, VirtualTime at,
                 const std::string& overlay) override {
        shown = picture;
        shown_overlay = overlay;
        shown_at = at;
        ++presents;
    }

    void close() { closed_ = true; }

    ScreenPicture shown;
    std::string shown_overlay;
    VirtualTime shown_at = 0;
    int presents = 0;

  private:
    Script script_;
    bool closed_ = false;
};

}  // namespace pc::testing
