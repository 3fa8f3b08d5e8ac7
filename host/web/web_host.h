// The host side of a run in a web page: the canvas, Web Audio, the browser's keys and the
// pacing of the machine. The machine runs on the page's one thread; whenever virtual time is
// ahead of the page's reference (the sound Web Audio has played, or the page's clock while no
// sound runs) the host sleeps with emscripten_sleep, which Asyncify turns into a return to the
// browser's event loop and a resumption from a timer. So the programs keep their busy-polling
// loops as on the PC while the page paints, plays and takes keys in between.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/options.h"
#include "host/core/pictures/screen_state.h"
#include "platform/machine/machine.h"
#include "platform/chips/vga.h"
#include "host/web/web_options.h"

namespace pc {

// Thrown to end a test run at its last virtual time; no std::exception, so that no program's
// handler takes it for its own.
struct WebStop {
    int exit_code;
};

class WebHost : public HostLink {
  public:
    WebHost(Machine& machine, const HostOptions& options, const WebOptions& web);
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // A key of the page went down or up (a set-1 make code).
    void key_event(uint8_t scancode, bool down);

    void frame_scanned(Vga& vga, VirtualTime at) override;
    void audio_frames(const int16_t* left_right, size_t frames) override;
    void console_text(const char* text, size_t length) override;
    void pace(VirtualTime now) override;
    bool wait_for_input(VirtualTime now, VirtualTime until) override;

  private:
    struct TestEvent {
        VirtualTime at;
        bool picture;  // otherwise the end of the digested sound
    };

    void arm_test_events();
    void next_test_event();
    void give_keys();
    void present_if_due(double host_ms, bool force);
    void flush_sound();
    void sleep_ms(unsigned milliseconds);
    // How far virtual time is ahead of the page's reference, in picoseconds.
    int64_t ahead_ps(VirtualTime now, double host_ms);

    Machine& machine_;
    WebOptions web_;
    // Test runs
    std::vector<TestEvent> test_events_;
    size_t next_test_event_ = 0;
    Timer* test_timer_ = nullptr;
    uint64_t digest_frames_ = 0;
    std::vector<int16_t> test_sound_;
    // Pictures
    ScreenPicture latest_;
    ScreenState latest_state_;
    bool have_latest_ = false;
    bool latest_shown_ = true;
    double last_present_ms_ = -1e9;
    // Sound on its way to the page, and all that went
    std::vector<int16_t> sound_batch_;
    uint64_t frames_sent_ = 0;
    // Keys from the page, waiting for the machine
    std::vector<uint8_t> key_codes_;
    // The clock reference while no sound runs: virtual time clock_origin_ps_ is host time
    // clock_origin_ms_.
    double clock_origin_ms_ = 0;
    VirtualTime clock_origin_ps_ = 0;
    bool sound_was_running_ = false;
    double last_yield_ms_ = 0;
};

}  // namespace pc
