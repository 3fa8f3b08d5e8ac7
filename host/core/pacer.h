// How a run in real time keeps virtual time with the host: how far the machine is ahead of
// its reference, and how long it sleeps for that. Both hosts pace by this one class; only the
// way they read their clock and sleep is their own.
//
// Two references: the host's monotonic clock, and (where the host can see it) the position
// of the sound that is playing. The clock's reference moves on after a stall of the host, so
// that the show goes on from where it is instead of racing to catch up.
#pragma once

#include <cstdint>

#include "platform/machine/virtual_time.h"

namespace pc {

class Pacer {
  public:
    // Within this much ahead the machine runs on: few wake-ups, and each picture shows at once.
    static constexpr int64_t SLACK_PS = 8 * int64_t(PS_PER_MS);
    // The longest single sleep, so that the host's events are still taken in often.
    static constexpr int64_t LONGEST_SLEEP_PS = 10 * int64_t(PS_PER_MS);
    // Behind the clock by more than this (a dragged window, a suspended process, a hidden
    // tab), the reference starts again where the machine is.
    static constexpr int64_t LARGEST_LAG_PS = 100 * int64_t(PS_PER_MS);

    // Virtual time `now` stands for host time `host_ns` (nanoseconds of a monotonic clock).
    Pacer(VirtualTime now, int64_t host_ns) { restart(now, host_ns); }

    void restart(VirtualTime now, int64_t host_ns) {
        origin_ps_ = now;
        origin_ns_ = host_ns;
    }

    // How far virtual time is ahead of the clock (negative: behind).
    int64_t ahead_of_clock(VirtualTime now, int64_t host_ns);

    // How far virtual time is ahead of the sound that plays at virtual time `sound_at`, beyond
    // the `queue_ps` of sound kept queued to ride out a busy moment of the host.
    static int64_t ahead_of_sound(VirtualTime now, VirtualTime sound_at, int64_t queue_ps) {
        return int64_t(now) - int64_t(sound_at) - queue_ps;
    }

    // The sleep before the machine may go on, `ahead` picoseconds ahead; 0: go on now.
    static int64_t sleep_ps(int64_t ahead) {
        if (ahead <= SLACK_PS) return 0;
        return ahead < LONGEST_SLEEP_PS ? ahead : LONGEST_SLEEP_PS;
    }

  private:
    VirtualTime origin_ps_ = 0;
    int64_t origin_ns_ = 0;
};

}  // namespace pc
