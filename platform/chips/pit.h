// The 8254 timer's channel 0, which drives IRQ 0: control word at 43h, divisor and counter at
// 40h. Counter reads without a latch command return the live count (low byte, then high).
// Modes 2 and 3 are told apart (the count steps by two in mode 3); the others run as mode 2,
// the rate generator. Channels 1 and 2 (refresh, speaker) are not fitted: the programs only
// time with channel 0.
#pragma once

#include <cstdint>

#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/virtual_time.h"

namespace pc {

class Timer;

class Pit : public PortDevice {
  public:
    Pit(const DeviceContext& context, InterruptLine irq);

    // The divisor in force (1..65536) and the IRQ 0 rate it gives.
    uint32_t divisor() const { return divisor_; }
    uint8_t mode() const { return mode_; }
    double rate_hz() const { return double(PIT_CLOCK_NUM) / PIT_CLOCK_DEN / divisor_; }
    // The live count of channel 0 at the current time.
    uint16_t count_now() const;

    // Pairs of counter reads (low byte, then high) one bus slice apart from `first`, as read8
    // answers them when nothing else comes between: the first pair whose count has gone down
    // by at least `distance` from `from`, or the last of max_pairs. Only for the plain state,
    // pair_reads_plain(), which the pairs leave as it was. Returns how many pairs were made.
    bool pair_reads_plain() const { return access_ == 3 && !latched_ && !read_high_next_; }
    uint32_t pairs_until_down(VirtualTime first, uint32_t max_pairs, uint16_t from,
                              uint16_t distance, uint16_t& last) const;

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    // Power-on state set by the BIOS: mode 3, divisor 65,536.
    void start(uint8_t mode, uint32_t divisor);

  private:
    uint32_t pairs_that_cannot_end(VirtualTime first, uint32_t max_pairs, uint16_t from,
                                   uint16_t distance) const;
    void period_elapsed();
    uint64_t clocks_since_start() const;
    uint64_t clocks_into_cycle(uint64_t elapsed, uint64_t cycle) const;

    Timeline& timeline_;
    InterruptLine irq_;
    Timer* timer_;
    PortClaim ports_;
    uint32_t divisor_ = 65536;
    uint8_t mode_ = 3;
    uint8_t access_ = 3;  // 1 = low byte, 2 = high byte, 3 = low then high
    bool write_high_next_ = false;
    bool read_high_next_ = false;
    uint8_t pending_low_ = 0;
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool counting_ = false;
    VirtualTime start_ = 0;
    uint64_t periods_ = 0;
    // The count's cycle last read and the clocks at its start, so that polling reads need no
    // division.
    mutable uint64_t cached_cycle_ = 0;
    mutable uint64_t cycle_start_ = 0;
};

}  // namespace pc
