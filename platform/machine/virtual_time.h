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
    return uint64_t((unsigned __int128)t * rate_num /
                    ((unsigned __int128)PS_PER_SECOND * rate_den));
}

// n * num / den rounded down, with the product in 64 bits whenever it fits there.
inline constexpr uint64_t mul_div(uint64_t n, uint64_t num, uint64_t den) {
    uint64_t product = 0;
    if (!__builtin_mul_overflow(n, num, &product)) return product / den;
    return uint64_t((unsigned __int128)n * num / den);
}

// floor(x * num / den) for x = first, first + stride, first + 2 stride, ..., stepped with the
// remainder carried instead of a division per step. The remainder is below den, so it is
// exact in 64 bits however large the products are; den must stay below 2^63.
class SteppedQuotient {
  public:
    SteppedQuotient(uint64_t first, uint64_t num, uint64_t den, uint64_t stride = 1)
        : value_(mul_div(first, num, den)),
          remainder_(first * num - value_ * den),
          step_(mul_div(stride, num, den)),
          step_remainder_(stride * num - step_ * den),
          den_(den) {}
    uint64_t value() const { return value_; }
    // Moves on one stride; returns what the value grew by.
    uint64_t next() {
        uint64_t step = step_;
        remainder_ += step_remainder_;
        if (remainder_ >= den_) {
            remainder_ -= den_;
            ++step;
        }
        value_ += step;
        return step;
    }

  private:
    uint64_t value_;
    uint64_t remainder_;
    uint64_t step_, step_remainder_, den_;
};

inline constexpr uint64_t gcd_of(uint64_t a, uint64_t b) {
    return b == 0 ? a : gcd_of(b, a % b);
}

// events_by for a rate known when compiling: the fraction is reduced first, so that the
// product stays in 64 bits for hours of virtual time and the division is by a constant.
template <uint64_t RATE_NUM, uint64_t RATE_DEN = 1>
inline constexpr uint64_t events_by_rate(VirtualTime t) {
    constexpr uint64_t g = gcd_of(RATE_NUM, PS_PER_SECOND * RATE_DEN);
    return mul_div(t, RATE_NUM / g, PS_PER_SECOND * RATE_DEN / g);
}

// event_time for such a rate.
template <uint64_t RATE_NUM, uint64_t RATE_DEN = 1>
inline constexpr VirtualTime event_time_rate(uint64_t n) {
    constexpr uint64_t g = gcd_of(PS_PER_SECOND * RATE_DEN, RATE_NUM);
    return mul_div(n, PS_PER_SECOND * RATE_DEN / g, RATE_NUM / g);
}

inline constexpr double to_seconds(VirtualTime t) {
    return double(t) / double(PS_PER_SECOND);
}
inline constexpr VirtualTime from_seconds(double s) {
    return VirtualTime(s * double(PS_PER_SECOND));
}

static_assert(events_by_rate<48000>(PS_PER_SECOND) == events_by(PS_PER_SECOND, 48000, 1));
static_assert(events_by_rate<25'175'000>(3'600 * PS_PER_SECOND - 1) ==
              events_by(3'600 * PS_PER_SECOND - 1, 25'175'000, 1));
static_assert(event_time_rate<25'175'000>(1'234'567'891) ==
              event_time(1'234'567'891, 25'175'000, 1));
// The 8254's input clock: 14.31818 MHz / 12 = 13,125,000 / 11 Hz.
inline constexpr uint64_t PIT_CLOCK_NUM = 13'125'000;
inline constexpr uint64_t PIT_CLOCK_DEN = 11;

}  // namespace pc
