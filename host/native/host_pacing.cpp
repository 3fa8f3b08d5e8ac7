// The native host's pacing, all in one place: real-time runs sleep whenever virtual time is
// ahead of the host's reference (the sound device's playback while there is sound, the
// monotonic clock otherwise); headless runs never sleep, and a seek's headless stretch only
// looks at the window for a close.
#include <algorithm>
#include <thread>

#include "host/core/host_window.h"
#include "host/native/audio.h"
#include "host/native/host.h"

namespace pc {

namespace {

// Without sound, virtual time may run this far ahead of the host before the machine sleeps
// until the host has caught up: few wake-ups, and the window shows each picture at once.
constexpr int64_t PACE_SLACK_PS = 8 * int64_t(PS_PER_MS);
// The longest single sleep, so that window events are still taken in often.
constexpr auto LONGEST_SLEEP = std::chrono::milliseconds(10);
// After a stall of the host (a dragged window, a suspended process) the show goes on from
// where it is instead of racing to catch up.
constexpr int64_t LARGEST_LAG_PS = 100 * int64_t(PS_PER_MS);
// On the way to a seek's target the window is only looked at for a close.
constexpr auto SEEK_PUMP_INTERVAL = std::chrono::microseconds(16'667);
// Headless runs look at the terminal every this many paces (virtual milliseconds).
constexpr uint64_t TERMINAL_PACES = 10;

}  // namespace

void Host::restart_clock(VirtualTime now) {
    clock_origin_ = Clock::now();
    clock_origin_ps_ = now;
}

int64_t Host::ahead_ps(VirtualTime now, Clock::time_point host_now) {
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(host_now - clock_origin_);
    int64_t reference = int64_t(clock_origin_ps_) + int64_t(elapsed.count()) * 1000;
    int64_t ahead = int64_t(now) - reference;
    if (ahead < -LARGEST_LAG_PS) {
        clock_origin_ = host_now;
        clock_origin_ps_ = now;
        ahead = 0;
    }
    return ahead;
}

void Host::keep_ahead_of(AudioDevice& audio, VirtualTime now) {
    // Enough queued: nothing to do until the device next takes sound. Until it plays, the
    // next push that finds enough queued starts it.
    for (;;) {
        uint64_t seen = audio.callbacks();
        if (audio.frames_queued() < audio.target_queue_frames() || !audio.playing()) return;
        audio.wait_for_callback(seen, 2 * audio.buffer_time() + LONGEST_SLEEP);
        service_window(now, Clock::now(), false);
        check_stop();
    }
}

void Host::pace(VirtualTime now) {
    check_stop();
    ++paces_;
    if (replay_.seeking()) {
        // Headless on the way to a seek's target; a close of the window still ends it.
        if (devices_.window && paces_ % TERMINAL_PACES == 0) {
            Clock::time_point host_now = Clock::now();
            if (host_now - last_pump_ >= SEEK_PUMP_INTERVAL) {
                last_pump_ = host_now;
                codes_.clear();
                viewer_keys_.clear();
                devices_.window->pump(codes_, viewer_keys_, 0);
                check_stop();
            }
        }
        return;
    }
    if (!real_time_) {
        // A window without real time is a test's: it sees every pace.
        if (devices_.window) service_window(now, Clock::now(), true);
        if (paces_ % TERMINAL_PACES == 0) {
            take_terminal_keys();
            show_progress(now);
        }
        return;
    }
    Clock::time_point host_now = Clock::now();
    service_window(now, host_now, false);
    check_stop();
    if (devices_.audio) {
        keep_ahead_of(*devices_.audio, now);
        return;
    }
    for (int64_t ahead = ahead_ps(now, host_now); ahead > PACE_SLACK_PS;
         ahead = ahead_ps(now, host_now)) {
        auto sleep = std::min<std::chrono::nanoseconds>(std::chrono::nanoseconds(ahead / 1000),
                                                        LONGEST_SLEEP);
        std::this_thread::sleep_for(sleep);
        host_now = Clock::now();
        service_window(now, host_now, false);
        check_stop();
    }
}

}  // namespace pc
