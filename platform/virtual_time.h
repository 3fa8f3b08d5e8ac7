// Virtual time is counted in picoseconds from power-on (64 bits last 213 days). Periodic
// devices compute each deadline from their start and their event count with exact integer
// arithmetic, so no rate drifts however long the machine runs.
#pragma once

#include <cstdint>

namespace pc {

using VirtualTime = uint64_t;

inline constexpr VirtualTime PS_PER_SECOND = 1'000'000'000'000ull;
inline constexpr VirtualTime PS_PER_MS = 1'000'000'000ull;
inline constexpr VirtualTime PS_PER_US = 1'000'000ull;
// What one port access or BIOS-data access costs, as on the ISA bus.
inline constexpr VirtualTime BUS_SLICE = PS_PER_US;

// The time of the n-th event of a source that runs at rate_num / rate_den events per second.
inline constexpr VirtualTime event_time(uint64_t n, uint64_t rate_num, uint64_t rate_den) {
    return VirtualTime((unsigned __int128)n * PS_PER_SECOND * rate_den / rate_num);
}

// How many events of such a source have happened by time t (events at times <= t, n >= 1).
inline constexpr uint64_t events_by(VirtualTime t, uint64_t rate_num, uint64_t rate_den) {
    return uint64_t((unsigned __int128)t * rate_num / ((unsigned __int128)PS_PER_SECOND * rate_den));
}

inline constexpr double to_seconds(VirtualTime t) { return double(t) / double(PS_PER_SECOND); }
inline constexpr VirtualTime from_seconds(double s) { return VirtualTime(s * double(PS_PER_SECOND)); }

// The 8254's input clock: 14.31818 MHz / 12 = 13,125,000 / 11 Hz.
inline constexpr uint64_t PIT_CLOCK_NUM = 13'125'000;
inline constexpr uint64_t PIT_CLOCK_DEN = 11;

}  // namespace pc
