// The window's own thread. The machine's thread hands every new picture over with its virtual
// time and takes the window's events from here; the window's thread, the one that opened the
// window, takes in the events and presents at each refresh of the display the picture whose
// time matches the sound then leaving the speaker. So presenting, and waiting for the refresh,
// never hold up the machine, and the picture is delayed by just the sound's latency.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/core/host_window.h"
#include "host/core/pictures/picture_ring.h"

namespace pc {

class Window;
class AudioDevice;
class RealTimeStats;

class Presenter : public HostWindow {
  public:
    // `audio` and `stats` may be null.
    Presenter(Window& window, const AudioDevice* audio, RealTimeStats* stats);

    // ---- the machine's thread (HostWindow) -------------------------------------------------
    void pump(std::vector<uint8_t>& codes, std::vector<ViewerKey>& keys, int wait_ms) override;
    bool close_requested() const override { return closed_.load(std::memory_order_acquire); }
    // The window's thread redraws by itself.
    bool redraw_wanted() const override { return false; }
    void present(const ScreenPicture& picture, VirtualTime at, const std::string& overlay) override;
    // The machine's run is over: run() returns.
    void finish();

    // ---- the window's thread ---------------------------------------------------------------
    // Presents and takes in events until finish().
    void run();

  private:
    using Clock = std::chrono::steady_clock;
    // Finds out whether presents wait for the display's refresh; without, they stop waiting.
    bool settle_vsync(int64_t period_ns);
    void take_events();
    // Presents what is due at a refresh at `display_ns`, if anything changed; true if it did.
    bool show_due(int64_t display_ns, int64_t period_ns);
    void wait_until_ns(int64_t t_ns);

    Window& window_;
    const AudioDevice* audio_;
    RealTimeStats* stats_;
    PictureRing ring_;

    std::mutex mutex_;  // guards what follows
    std::condition_variable events_came_;
    std::vector<uint8_t> codes_;
    std::vector<ViewerKey> keys_;
    std::string overlay_;
    bool finished_ = false;
    std::condition_variable finished_came_;

    std::atomic<bool> closed_{false};

    // The machine thread's own.
    bool pushed_any_ = false;
    VirtualTime last_pushed_at_ = 0;

    // The window thread's own.
    TimedPicture shown_;
    bool have_shown_ = false;
    std::string overlay_shown_;
    std::optional<VirtualTime> last_due_;  // what the refresh before could show at the latest
    std::vector<uint8_t> codes_in_;
    std::vector<ViewerKey> keys_in_;
};

}  // namespace pc
