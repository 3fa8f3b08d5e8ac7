/*
 * Turns each request into a short series of port accesses to the timer, the interrupt controllers
 * or the CMOS clock, and keeps no state of its own. IRQ numbers run from 0 to 15, and 8 or more
 * selects the slave. The CMOS routines select a register first, because the data port acts on the
 * index written last.
 */
#include "common/pc_access.h"

#include "common/pc_equates.h"
#include "platform/program/pc.h"

namespace common {

void program_pit(uint16_t divisor) {
    pc::out8(PIT_COMMAND, PIT_CHANNEL_0_MODE_3);
    pc::out8(PIT_CHANNEL_0, uint8_t(divisor & 0xFF));
    pc::out8(PIT_CHANNEL_0, uint8_t(divisor >> 8));
}

uint8_t irq_vector(uint8_t irq) {
    return irq < 8 ? uint8_t(VECTOR_MASTER_BASE + irq) : uint8_t(VECTOR_SLAVE_BASE + irq - 8);
}

void set_irq_masked(uint8_t irq, bool masked) {
    const uint16_t port = irq < 8 ? PIC_MASTER_MASK : PIC_SLAVE_MASK;
    // The line's place within its own chip: IRQ 10 gives 1 << 2 = 0x04 on the slave. Reading the
    // mask first preserves the other seven lines.
    const uint8_t bit = uint8_t(1 << (irq & 7));
    const uint8_t mask = pc::in8(port);
    pc::out8(port, masked ? uint8_t(mask | bit) : uint8_t(mask & ~bit));
}

void end_of_interrupt_master() {
    pc::out8(PIC_MASTER_COMMAND, END_OF_INTERRUPT);
}

void end_of_interrupt(uint8_t irq) {
    if (irq >= 8) pc::out8(PIC_SLAVE_COMMAND, END_OF_INTERRUPT);
    end_of_interrupt_master();
}

void end_of_interrupt_both() {
    pc::out8(PIC_SLAVE_COMMAND, END_OF_INTERRUPT);
    end_of_interrupt_master();
}

void io_delay() {
    pc::in8(IO_DELAY_PORT);
}

uint8_t read_cmos(uint8_t index, CmosPace pace) {
    pc::out8(CMOS_INDEX, index);
    if (pace == CmosPace::IO_DELAY) io_delay();
    return pc::in8(CMOS_DATA);
}

void write_cmos(uint8_t index, uint8_t value, CmosPace pace) {
    pc::out8(CMOS_INDEX, index);
    if (pace == CmosPace::IO_DELAY) io_delay();
    pc::out8(CMOS_DATA, value);
}

}  // namespace common
