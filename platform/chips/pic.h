// The two 8259A interrupt controllers, cascaded on IRQ 2: edge-triggered requests, masks,
// fixed priorities (IRQ 0 highest, the slave's lines in place of IRQ 2), in-service bits and
// non-specific or specific end-of-interrupt. Ports 20h/21h and A0h/A1h. Rotating priority,
// special mask mode, level triggering and polled mode are left out: the BIOS and the programs
// program the pair as the AT BIOS does and use nothing else.
#pragma once

#include <cstdint>

#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"

namespace pc {

class Pic : public PortDevice {
  public:
    explicit Pic(const DeviceContext& context);

    // A device's interrupt line goes from low to high.
    void request(uint8_t irq);
    // The line went low again before the CPU took the request: as on the 8259A, whose request
    // must stay high until it is acknowledged, the request is gone.
    void withdraw(uint8_t irq);
    // True when an unmasked request outranks everything in service. Checked after every bus
    // cycle and event, far more often than the chips change: the answer is kept until then.
    bool has_pending() const {
        if (!pending_known_) {
            pending_ = ((chip_[0].irr & ~chip_[0].imr) || (chip_[1].irr & ~chip_[1].imr)) &&
                       takeable_on_master(takeable_on_slave()) != 0;
            pending_known_ = true;
        }
        return pending_;
    }
    // The CPU takes the interrupt: in-service bit set, request cleared. Returns the vector.
    uint8_t acknowledge();

    uint8_t mask(int chip) const { return chip_[chip].imr; }
    uint8_t in_service(int chip) const { return chip_[chip].isr; }
    uint8_t requests(int chip) const { return chip_[chip].irr; }
    // Power-on programming by the BIOS: vector bases and masks.
    void initialise(uint8_t master_base, uint8_t slave_base, uint8_t master_mask,
                    uint8_t slave_mask);

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

  private:
    struct Chip {
        uint8_t irr = 0, isr = 0, imr = 0xFF;
        uint8_t vector_base = 0;
        uint8_t init_step = 0;  // 0 = operational; 2..4 = expecting ICW2..ICW4
        bool needs_icw4 = false;
        bool read_isr = false;
    };
    // The lines of a chip that may be taken now, the slave's request standing for the cascade
    // line. Fixed priority: a request is taken only if no line of equal or higher priority is
    // in service on its chip, so only lines numbered below the first one in service are.
    static uint8_t takeable(const Chip& c, uint8_t cascade) {
        const unsigned first_served = c.isr & (0u - c.isr);
        return uint8_t(((c.irr & ~c.imr) | cascade) & (first_served - 1));
    }
    uint8_t takeable_on_slave() const { return takeable(chip_[1], 0); }
    uint8_t takeable_on_master(uint8_t slave) const {
        return takeable(chip_[0], slave && !(chip_[0].imr & 0x04) ? 0x04 : 0);
    }
    void command(int chip, uint8_t value);
    void data(int chip, uint8_t value);
    static int highest(uint8_t bits);

    Chip chip_[2];
    mutable bool pending_ = false;
    mutable bool pending_known_ = false;
    PortClaim master_ports_, slave_ports_;
};

}  // namespace pc
