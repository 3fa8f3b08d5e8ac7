// The host side of a run in a web page: the canvas, Web Audio, the browser's keys, the
// player's controls and the pacing of the machine. The machine runs on the page's one thread;
// whenever virtual time is ahead of the page's reference (the sound Web Audio plays, or the
// page's clock while no sound runs) the host sleeps with emscripten_sleep, which Asyncify
// turns into a return to the browser's event loop and a resumption from a timer. So the
// programs keep their busy-polling loops as on the PC while the page paints, plays and takes
// keys in between.
//
// Seeking is replay, as in the window: forward the run goes on headless to the target; back,
// the page starts a new run with the keys given so far at their times (see WebOptions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/options/options.h"
#include "host/core/pacer.h"
#include "host/core/pictures/screen_state.h"
#include "host/core/viewer/replay.h"
#include "platform/machine/machine.h"
#include "platform/chips/vga.h"
#include "host/web/web_options.h"

namespace pc {

// Thrown to end a test run at its last virtual time; no std::exception, so that no program's
// handler takes it for its own.
struct WebStop {
    int exit_code;
    const char* message;
};

// What the page's player asks of a running show.
enum class WebCommand : int {
    PAUSE = 0,
    RESUME = 1,
    STEP = 2,          // one picture forward, then stand still
    SEEK_FORWARD = 3,  // headless to a later virtual time
    STOP = 4,          // end the run (the page replays another in its place)
};

class WebHost : public HostLink {
  public:
    WebHost(Machine& machine, const HostOptions& options, const WebOptions& web);
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // A key of the page went down or up (a set-1 make code).
    void key_event(uint8_t scancode, bool down);
    void command(WebCommand command, VirtualTime target);
    // The picture on the screen now at the monitor's shape, 640x480, for a screenshot; false
    // before the first picture.
    bool screenshot(ScreenPicture& out) const;
    // The digit a tap at this character cell of a text screen means, 0 for none.
    char menu_digit(int row, int column) const;

    void frame_scanned(Vga& vga, VirtualTime at) override;
    void audio_frames(const int16_t* left_right, size_t frames) override;
    void console_text(const char* text, size_t length) override;
    void machine_note(const std::string& text) override;
    void pace(VirtualTime now) override;
    bool wait_for_input(VirtualTime now, VirtualTime until) override;

  private:
    struct TestEvent {
        VirtualTime at;
        bool picture;  // otherwise the end of the digested sound
    };

    void arm_test_events();
    void next_test_event();
    void give_keys(VirtualTime now);
    void offer_picture();
    void flush_sound();
    void sleep_ms(unsigned milliseconds);
    void report_state(VirtualTime now, bool force);
    void arrive(VirtualTime at, bool pause);
    void stand_still(VirtualTime now);
    void check_stop() const;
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
    VirtualTime latest_at_ = 0;
    bool have_latest_ = false;
    bool latest_offered_ = true;
    // Sound on its way to the page: the batch's first frame counts from power-on.
    std::vector<int16_t> sound_batch_;
    uint64_t batch_first_frame_ = 0;
    uint64_t frames_made_ = 0;
    VirtualTime sound_restarted_at_ = 0;  // where the sound the page plays starts
    // Keys from the page, waiting for the machine
    std::vector<uint8_t> key_codes_;
    // The player: keys at their times, seeks, the pause and the frame step
    Replay replay_;
    bool paused_ = false;
    bool stop_ = false;
    double last_state_ms_ = -1e9;
    // Pacing
    Pacer pacer_;
    bool sound_was_running_ = false;
    double last_yield_ms_ = 0;
};

}  // namespace pc
