// The MC146818 real-time clock: index port 70h, data port 71h. Registers A (rate select),
// B (interrupt enables), C (flags, cleared by reading it, which acknowledges the interrupt),
// D, and the time of day. The periodic interrupt raises IRQ 8.
#pragma once

#include <array>
#include <cstdint>

#include "platform/port_bus.h"
#include "platform/virtual_time.h"

namespace pc {

class Machine;
class Timer;

class Cmos : public PortDevice {
  public:
    explicit Cmos(Machine& machine);

    uint8_t reg(uint8_t index) const { return ram_[index & 0x7F]; }
    // Periodic interrupts per second for the current rate select (0 = off).
    uint32_t periodic_rate_hz() const;

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

  private:
    void reschedule();
    void periodic_tick();
    void arm_next_tick();
    uint8_t read_register(uint8_t index);
    void write_register(uint8_t index, uint8_t value);
    uint8_t time_register(uint8_t index) const;

    Machine& machine_;
    Timer* timer_;
    PortClaim ports_;
    std::array<uint8_t, 128> ram_{};
    uint8_t index_ = 0;
    uint64_t ticks_ = 0;  // periodic ticks of the current rate since time 0
    uint32_t rate_hz_ = 0;
};

}  // namespace pc
