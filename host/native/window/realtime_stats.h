// What a run in the window measures of itself for --stats, over its real-time part (from the
// start, or from the end of the last seek, to the end): the CPU of the machine's thread and of
// the whole process, the pictures made and presented, how presents met the display's refresh
// and the sound, and the sound device's latency. The machine's thread starts and ends the
// measurement; the window's thread counts its presents.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace pc {

class AudioDevice;

class RealTimeStats {
  public:
    // ---- the machine's thread --------------------------------------------------------------
    // Begins the measurement anew: the run goes on in real time from here.
    void restart();
    // Ends it (the last call wins).
    void finish();
    void picture_made() { made_.fetch_add(1, std::memory_order_relaxed); }

    // ---- the window's thread ---------------------------------------------------------------
    // A new picture reached the screen; with a sound clock, `after_sound_ms` says how much
    // later than its sound (negative: earlier).
    void picture_presented(bool late, const double* after_sound_ms);
    // Pictures that a newer one replaced before any refresh showed them.
    void pictures_never_shown(uint64_t count) {
        never_shown_.fetch_add(count, std::memory_order_relaxed);
    }
    // How the window meets the display's refresh, e.g. "on vsync at 60.0 Hz".
    void set_refresh(const std::string& how);

    // One line, without the program's name; `audio` may be null.
    std::string report(const AudioDevice* audio) const;

  private:
    using Clock = std::chrono::steady_clock;
    static double thread_cpu_seconds();
    static double process_cpu_seconds();

    Clock::time_point start_ = Clock::now(), end_ = start_;
    double thread_cpu_start_ = 0, thread_cpu_end_ = 0;
    double process_cpu_start_ = 0, process_cpu_end_ = 0;
    std::atomic<uint64_t> made_{0}, presented_{0}, late_{0}, never_shown_{0};
    mutable std::mutex mutex_;  // what follows, written by the window's thread
    std::string refresh_;
    uint64_t offsets_ = 0;
    double offset_sum_ms_ = 0, offset_abs_sum_ms_ = 0, offset_abs_max_ms_ = 0;
};

}  // namespace pc
