#include "platform/chips/pit.h"

#include <algorithm>

namespace pc {

Pit::Pit(const DeviceContext& context, InterruptLine irq)
    : timeline_(context.timeline),
      irq_(std::move(irq)),
      timer_(&context.timeline.add_timer([this] { period_elapsed(); })),
      ports_(context.bus, 0x40, 4, *this) {}

void Pit::start(uint8_t mode, uint32_t divisor) {
    mode_ = mode;
    divisor_ = divisor ? divisor : 65536;
    counting_ = true;
    start_ = timeline_.now();
    periods_ = 0;
    cached_cycle_ = 0;
    timer_->arm_at(start_ + event_time_rate<PIT_CLOCK_NUM, PIT_CLOCK_DEN>(divisor_));
}

// IRQ 0 rises once per period (mode 3: the square wave's rising edge; mode 2: the pulse).
void Pit::period_elapsed() {
    ++periods_;
    irq_.raise();
    timer_->arm_at(start_ +
                   event_time_rate<PIT_CLOCK_NUM, PIT_CLOCK_DEN>((periods_ + 1) * divisor_));
}

uint64_t Pit::clocks_since_start() const {
    return events_by_rate<PIT_CLOCK_NUM, PIT_CLOCK_DEN>(timeline_.now() - start_);
}

uint16_t Pit::count_now() const {
    if (!counting_) return uint16_t(divisor_);
    const uint64_t elapsed = clocks_since_start();
    // The square wave counts down by two, twice per period.
    const bool square = mode_ == 3;
    const uint64_t cycle = square ? std::max<uint32_t>(divisor_ / 2, 1) : divisor_;
    const uint64_t into = clocks_into_cycle(elapsed, cycle);
    return square ? uint16_t(divisor_ - 2 * into) : uint16_t(divisor_ - into);
}

// elapsed % cycle, with the division only when a new cycle has begun: a program that polls
// the count reads it many times per cycle.
uint64_t Pit::clocks_into_cycle(uint64_t elapsed, uint64_t cycle) const {
    if (cycle != cached_cycle_ || elapsed < cycle_start_ || elapsed - cycle_start_ >= cycle) {
        cached_cycle_ = cycle;
        cycle_start_ = elapsed - elapsed % cycle;
    }
    return elapsed - cycle_start_;
}

namespace {

// The input clock's rate per picosecond, reduced as events_by_rate reduces it.
constexpr uint64_t CLOCK_GCD = gcd_of(PIT_CLOCK_NUM, PS_PER_SECOND* PIT_CLOCK_DEN);
constexpr uint64_t CLOCK_NUM = PIT_CLOCK_NUM / CLOCK_GCD;
constexpr uint64_t CLOCK_DEN = PS_PER_SECOND * PIT_CLOCK_DEN / CLOCK_GCD;
static_assert(CLOCK_DEN < (uint64_t(1) << 63), "the stepped remainder's sum fits");

}  // namespace

// Leading pairs that cannot end the wait, worked out from the time instead of read one by
// one. Within one cycle of the count, a pair's value keeps the high byte of its second read
// and lies between that read and its first: while the second read's high byte stays above the
// one of `from` - `distance` and the first count is at most `from`, the count has gone down by
// less than `distance`.
uint32_t Pit::pairs_that_cannot_end(VirtualTime first, uint32_t max_pairs, uint16_t from,
                                    uint16_t distance) const {
    const uint64_t down_per_clock = mode_ == 3 ? 2 : 1;
    const uint64_t cycle = mode_ == 3 ? std::max<uint32_t>(divisor_ / 2, 1) : divisor_;
    const uint64_t x = first - start_;
    const uint64_t clock = mul_div(x, CLOCK_NUM, CLOCK_DEN);
    const uint64_t into = clock % cycle;
    if (divisor_ - down_per_clock * into > from) return 0;
    const uint64_t lowest_count =
        from >= distance ? (uint64_t(from - distance) / 256 + 1) * 256 : 0;
    if (divisor_ < lowest_count) return 0;
    const uint64_t last_into = std::min(cycle - 1, (divisor_ - lowest_count) / down_per_clock);
    if (last_into < into) return 0;
    // The first time the clock passes the last count allowed, and the reads made before it.
    const unsigned __int128 beyond = clock + (last_into - into) + 1;
    const uint64_t passes = uint64_t((beyond * CLOCK_DEN + CLOCK_NUM - 1) / CLOCK_NUM);
    const uint64_t reads = (passes - 1 - x) / BUS_SLICE + 1;
    return uint32_t(std::min<uint64_t>(reads / 2, max_pairs));
}

uint32_t Pit::pairs_until_down(VirtualTime first, uint32_t max_pairs, uint16_t from,
                               uint16_t distance, uint16_t& last) const {
    if (!counting_) {
        // A stopped count holds its divisor: the first pair already tells.
        last = uint16_t(divisor_);
        return uint16_t(from - last) >= distance ? 1 : max_pairs;
    }
    // The last pair is always read: its value is the answer when the pairs run out.
    const uint32_t skipped = pairs_that_cannot_end(first, max_pairs - 1, from, distance);
    const bool square = mode_ == 3;
    const uint64_t cycle = square ? std::max<uint32_t>(divisor_ / 2, 1) : divisor_;
    // The input clock's count, one bus slice per read.
    SteppedQuotient clock(first + VirtualTime(skipped) * 2 * BUS_SLICE - start_, CLOCK_NUM,
                          CLOCK_DEN, BUS_SLICE);
    uint64_t into = clock.value() % cycle;
    auto count = [&] { return square ? uint16_t(divisor_ - 2 * into) : uint16_t(divisor_ - into); };
    auto step = [&] {
        into += clock.next();
        while (into >= cycle) into -= cycle;
    };
    for (uint32_t pair = skipped + 1;; ++pair) {
        const uint16_t low = count() & 0xFF;
        step();
        last = uint16_t(low | (count() & 0xFF00));
        step();
        if (uint16_t(from - last) >= distance || pair >= max_pairs) return pair;
    }
}

uint8_t Pit::read8(uint16_t port) {
    if (port != 0x40) return 0xFF;  // channels 1 and 2 are not fitted
    uint16_t value = latched_ ? latch_ : count_now();
    if (access_ == 1) return uint8_t(value);
    if (access_ == 2) return uint8_t(value >> 8);
    uint8_t byte = read_high_next_ ? uint8_t(value >> 8) : uint8_t(value);
    if (read_high_next_) latched_ = false;
    read_high_next_ = !read_high_next_;
    return byte;
}

void Pit::write8(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        if ((value >> 6) != 0) return;  // only channel 0
        uint8_t access = (value >> 4) & 3;
        if (access == 0) {  // counter latch command
            latched_ = true;
            latch_ = count_now();
            read_high_next_ = false;
            return;
        }
        access_ = access;
        mode_ = (value >> 1) & 7;
        if (mode_ > 5) mode_ &= 3;
        write_high_next_ = false;
        read_high_next_ = false;
        latched_ = false;
        counting_ = false;  // a control word stops the count until a divisor arrives
        timer_->disarm();
        return;
    }
    if (port != 0x40) return;
    uint32_t divisor;
    if (access_ == 3) {
        if (!write_high_next_) {
            pending_low_ = value;
            write_high_next_ = true;
            return;
        }
        write_high_next_ = false;
        divisor = uint32_t(pending_low_) | uint32_t(value) << 8;
    } else if (access_ == 1) {
        divisor = value;
    } else {
        divisor = uint32_t(value) << 8;
    }
    start(mode_, divisor);
}

}  // namespace pc
