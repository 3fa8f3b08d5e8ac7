/*
 * Keeps request, in-service and mask bits for both chips and picks the vector the CPU takes.
 * Devices set or withdraw requests, acknowledge moves the winning one into service, and an
 * end-of-interrupt write clears it so that lines of equal or lower priority can be taken again.
 * Whatever changes these bits must also clear pending_known_, or has_pending would go on giving
 * its old answer.
 */
#include "platform/chips/pic.h"

namespace pc {

namespace {
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;
}  // namespace

Pic::Pic(const DeviceContext& context)
    : master_ports_(context.bus, 0x20, 2, *this), slave_ports_(context.bus, 0xA0, 2, *this) {}

void Pic::initialise(uint8_t master_base, uint8_t slave_base, uint8_t master_mask,
                     uint8_t slave_mask) {
    // Fresh chips have init_step 0, so they work at once without the ICW sequence.
    chip_[0] = Chip{};
    chip_[1] = Chip{};
    chip_[0].vector_base = master_base;
    chip_[1].vector_base = slave_base;
    chip_[0].imr = master_mask;
    chip_[1].imr = slave_mask;
    pending_known_ = false;
}

void Pic::request(uint8_t irq) {
    if (irq < 8)
        chip_[0].irr |= uint8_t(1u << irq);
    else
        chip_[1].irr |= uint8_t(1u << (irq - 8));
    pending_known_ = false;
}

void Pic::withdraw(uint8_t irq) {
    if (irq < 8)
        chip_[0].irr &= uint8_t(~(1u << irq));
    else
        chip_[1].irr &= uint8_t(~(1u << (irq - 8)));
    pending_known_ = false;
}

int Pic::highest(uint8_t bits) {
    // The lowest set bit has the highest priority. Zero is handled apart because __builtin_ctz is
    // undefined for it.
    return bits ? __builtin_ctz(bits) : -1;
}

uint8_t Pic::acknowledge() {
    pending_known_ = false;
    const uint8_t slave = takeable_on_slave();
    const int line = highest(takeable_on_master(slave));
    if (line == 2 && slave) {
        const int slave_line = highest(slave);
        chip_[0].isr |= 0x04;
        chip_[0].irr &= uint8_t(~0x04);
        chip_[1].isr |= uint8_t(1u << slave_line);
        chip_[1].irr &= uint8_t(~(1u << slave_line));
        return uint8_t(chip_[1].vector_base + slave_line);
    }
    // No in-service bit is set here, so no end-of-interrupt is due.
    if (line < 0) return uint8_t(chip_[0].vector_base + 7);  // spurious
    chip_[0].isr |= uint8_t(1u << line);
    chip_[0].irr &= uint8_t(~(1u << line));
    return uint8_t(chip_[0].vector_base + line);
}

uint8_t Pic::read8(uint16_t port) {
    Chip& c = chip_[port >= 0xA0 ? 1 : 0];
    if (port & 1) return c.imr;
    return c.read_isr ? c.isr : c.irr;
}

void Pic::write8(uint16_t port, uint8_t value) {
    int chip = port >= 0xA0 ? 1 : 0;
    pending_known_ = false;
    // Only the even port takes commands; on the odd one 20h is a mask or an initialisation byte.
    if (value == NON_SPECIFIC_EOI && !(port & 1)) {
        // What an interrupt handler writes most: the lowest bit in service is the line of
        // highest priority, and it is cleared.
        chip_[chip].isr &= uint8_t(chip_[chip].isr - 1);
        return;
    }
    if (port & 1)
        data(chip, value);
    else
        command(chip, value);
}

void Pic::command(int chip, uint8_t value) {
    Chip& c = chip_[chip];
    if (value & 0x10) {  // ICW1: start of initialisation
        c.irr = c.isr = 0;
        c.imr = 0;
        c.needs_icw4 = value & 1;
        // Until the sequence ends, writes to the odd port go to its steps and not to the mask.
        c.init_step = 2;
        c.read_isr = false;
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) c.read_isr = value & 0x01;
        return;
    }
    // OCW2: end of interrupt
    uint8_t kind = value & 0xE0;
    if (kind == 0x20) {  // non-specific: the highest-priority line in service
        int line = highest(c.isr);
        if (line >= 0) c.isr &= uint8_t(~(1u << line));
    } else if (kind == 0x60) {  // specific
        c.isr &= uint8_t(~(1u << (value & 7)));
    }
}

void Pic::data(int chip, uint8_t value) {
    Chip& c = chip_[chip];
    switch (c.init_step) {
        case 2:
            // The low three bits are dropped to leave room for the line number, 0 to 7.
            c.vector_base = value & 0xF8;
            c.init_step = 3;
            return;
        case 3:  // cascade wiring: fixed on the AT
            c.init_step = c.needs_icw4 ? 4 : 0;
            return;
        case 4:
            c.init_step = 0;
            return;
        default:
            c.imr = value;
    }
}

}  // namespace pc
