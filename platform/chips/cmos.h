// The MC146818 real-time clock: index port 70h, data port 71h. Registers A (rate select),
// B (interrupt enables), C (flags, cleared by reading it, which acknowledges the interrupt),
// D, and the time of day. The periodic interrupt raises IRQ 8. The alarm and update-ended
// interrupts are left out, and the time of day follows the virtual time (writes to it are
// kept but change nothing): the programs use the periodic interrupt and read the time.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/virtual_time.h"

namespace pc {

class Timer;

class Cmos : public PortDevice {
  public:
    Cmos(const DeviceContext& context, InterruptLine irq);

    // A register as the chip holds it now (register C with the periodic flag brought up to
    // date), without the side effects of a read.
    uint8_t reg(uint8_t index) const;
    // Periodic interrupts per second for the current rate select (0 = off).
    uint32_t periodic_rate_hz() const;

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

  private:
    void reschedule();
    void periodic_tick();
    void arm_next_tick();
    void start_or_stop_ticking();
    uint64_t ticks_by(VirtualTime t) const;
    bool unseen_tick() const;
    void catch_up_flag();
    uint8_t read_register(uint8_t index);
    void write_register(uint8_t index, uint8_t value);
    uint8_t time_register(uint8_t index) const;

    Timeline& timeline_;
    InterruptLine irq_;
    Timer* timer_;
    PortClaim ports_;
    std::array<uint8_t, 128> ram_{};
    uint8_t index_ = 0;
    // Periodic ticks of the current rate since time 0, up to the last one the flag has seen.
    // The timer runs only while the interrupt is enabled; otherwise nothing but the flag would
    // change, so it is raised when register C or B is looked at, from the ticks passed by then.
    uint64_t ticks_ = 0;
    uint32_t rate_hz_ = 0;
    SteppedQuotient tick_times_{0, PS_PER_SECOND, 1};  // the deadline of tick ticks_ + 1
};

}  // namespace pc
