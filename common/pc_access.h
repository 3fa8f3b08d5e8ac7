// The few PC programming sequences the launcher and both players share. Each is the exact
// series of port accesses a program makes, so a caller that needs a different series (another
// order, delays between the steps) writes its own out of the equates.
#pragma once

#include <cstdint>

namespace common {

// PIT channel 0 in mode 3 at the divisor; 0 means 65,536, the BIOS's 18.2 Hz.
void program_pit(uint16_t divisor);

// The vector an IRQ line raises, and its bit in the controller's mask.
uint8_t irq_vector(uint8_t irq);
void set_irq_masked(uint8_t irq, bool masked);

// Non-specific end-of-interrupt to the master only, to the slave (for IRQ 8-15) and then the
// master, or to both whatever the line.
void end_of_interrupt_master();
void end_of_interrupt(uint8_t irq);
void end_of_interrupt_both();

// CMOS register access. With IO_DELAY a read of the POST port lies between selecting the
// register and touching its data, as slow chipsets need.
enum class CmosPace { BACK_TO_BACK, IO_DELAY };
uint8_t read_cmos(uint8_t index, CmosPace pace = CmosPace::BACK_TO_BACK);
void write_cmos(uint8_t index, uint8_t value, CmosPace pace = CmosPace::BACK_TO_BACK);
void io_delay();

}  // namespace common
