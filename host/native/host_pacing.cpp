// The native host's pacing, all in one place: real-time runs sleep whenever virtual time is
// ahead of the host's reference (the sound device's playback while there is sound, the
// monotonic clock otherwise, by the pacer both hosts share); headless runs never sleep, and a seek's headless stretch only
// looks at the window for a close.
#include <algorithm>
#include <thread>

#include "host/core/host_window.h"
#include "host/native/audio.h"
#include "host/native/host.h"

namespace pc {

namespace {

// A sound device's wait for its next callback takes no longer than the pacer's longest sleep.
constexpr auto LONGEST_SLEEP =
    std::chrono::milliseconds(Pacer::LONGEST_SLEEP_PS / int64_t(PS_PER_MS));
// On the way to a seek's target the window is only looked at for a close.
constexpr auto SEEK_PUMP_INTERVAL = std::chrono::microseconds(16'667);
// Headless runs look at the terminal every this many paces (virtual milliseconds).
constexpr uint64_t TERMINAL_PACES = 10;

}  // namespace

void Host::restart_clock(VirtualTime now) {
    pacer_.restart(now, host_ns(Clock::now()));
}

int64_t Host::host_ns(Clock::time_point host_now) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(host_now.time_since_epoch())
        .count();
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
    for (int64_t sleep = Pacer::sleep_ps(pacer_.ahead_of_clock(now, host_ns(host_now)));
         sleep > 0; sleep = Pacer::sleep_ps(pacer_.ahead_of_clock(now, host_ns(host_now)))) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(sleep / 1000));
        host_now = Clock::now();
        service_window(now, host_now, false);
        check_stop();
    }
}

}  // namespace pc
