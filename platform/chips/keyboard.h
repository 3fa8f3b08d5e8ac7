// The keyboard controller: data port 60h holds the last scan code (set 1, make and break),
// status port 64h bit 0 says a code waits. Codes from the host queue up and are handed over
// one at a time, each raising IRQ 1, the next once the previous has been read; reading a code
// lowers IRQ 1 again, so a request not yet taken goes away with it. Commands to the
// controller or the keyboard (LEDs, typematic, scan-code sets) are accepted and ignored.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/virtual_time.h"

namespace pc {

class Timer;

class Keyboard : public PortDevice {
  public:
    Keyboard(const DeviceContext& context, InterruptLine irq);

    // A key went down (make code) or up (break code = make | 80h) on the host.
    void host_scancode(uint8_t code);
    uint8_t data() const { return data_; }
    bool code_waiting() const { return output_full_; }
    bool codes_queued() const { return !queue_.empty(); }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

  private:
    void deliver_next();

    Timeline& timeline_;
    InterruptLine irq_;
    Timer* timer_;
    PortClaim data_port_, status_port_;
    std::deque<uint8_t> queue_;
    uint8_t data_ = 0;
    bool output_full_ = false;
};

}  // namespace pc
