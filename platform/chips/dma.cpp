/*
 * Turns port writes into channel state and moves memory to devices from that state. Port accesses
 * first let the devices catch up, then go to a controller or to the page registers by port number.
 * Transfers take one of three paths: straight runs through take_run for byte channels counting up,
 * single bytes for those counting down, and pairs of bytes for word channels. On each path step
 * deals with the terminal count, so reloading and self-masking have one home.
 */
#include "platform/chips/dma.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr uint16_t FIRST_BASE = 0x00;
constexpr uint16_t SECOND_BASE = 0xC0;
constexpr uint16_t PAGE_FIRST_PORT = 0x81;
constexpr uint16_t PAGE_PORT_COUNT = 15;  // 81h..8Fh

// Controller registers by number (port offset on the first controller, port offset / 2 on
// the second). 0 to 7 are the channels' address and count.
constexpr int REG_STATUS_COMMAND = 0x8;
constexpr int REG_REQUEST = 0x9;
constexpr int REG_SINGLE_MASK = 0xA;
constexpr int REG_MODE = 0xB;
constexpr int REG_CLEAR_FLIP_FLOP = 0xC;
constexpr int REG_TEMPORARY_MASTER_CLEAR = 0xD;
constexpr int REG_CLEAR_MASK = 0xE;
constexpr int REG_ALL_MASK = 0xF;

}  // namespace

Dma::Dma(const DeviceContext& context)
    : memory_(context.memory),
      first_ports_(context.bus, FIRST_BASE, 16, *this),
      second_ports_(context.bus, SECOND_BASE, 32, *this),
      page_ports_(context.bus, PAGE_FIRST_PORT, PAGE_PORT_COUNT, *this) {}

// Routines run in the order they were added and are never removed, so whatever one captures must
// live as long as ports are accessed.
void Dma::add_catch_up(std::function<void()> catch_up) {
    catch_ups_.push_back(std::move(catch_up));
}

void Dma::catch_up_devices() {
    // A catch-up routine may itself reach a controller port. The flag makes that inner call return
    // at once instead of starting the round again without end.
    if (catching_up_) return;
    catching_up_ = true;
    for (auto& f : catch_ups_) f();
    catching_up_ = false;
}

int Dma::controller_of(uint16_t port) {
    if (port < 0x10) return 0;
    if (port >= SECOND_BASE && port < SECOND_BASE + 32) return 1;
    return -1;
}

// The second controller sits on address lines A1-A4: odd ports repeat the even one below.
int Dma::register_of(uint16_t port) {
    // Port D6h gives (D6h - C0h) >> 1 = Bh, the mode register, and D7h gives the same.
    return port < 0x10 ? int(port) : int((port - SECOND_BASE) >> 1);
}

uint16_t Dma::page_port(uint8_t channel) {
    // Channel 2 gives 81h. Callers keep the low four bits to index page_registers_.
    return uint16_t(0x80 + PAGE_INDEX[channel & 7]);
}

// ---- ports ---------------------------------------------------------------------------------

uint8_t Dma::read8(uint16_t port) {
    catch_up_devices();
    int controller = controller_of(port);
    if (controller < 0) return page_registers_[port & 0x0F];
    return read_register(controllers_[controller], register_of(port));
}

void Dma::write8(uint16_t port, uint8_t value) {
    // Devices must use the old settings up to the present moment before the new value lands, or
    // transfers already due would run with the new address, count, page or mask.
    catch_up_devices();
    int controller = controller_of(port);
    if (controller < 0) {
        page_registers_[port & 0x0F] = value;
        return;
    }
    write_register(controllers_[controller], register_of(port), value);
}

uint8_t Dma::read_register(Controller& c, int reg) {
    if (reg < 8) {
        // Even registers are addresses and odd ones counts: register 5 is the count of channel 2.
        const Channel& ch = c.channels[reg >> 1];
        uint16_t value = (reg & 1) ? ch.current_count : ch.current_address;
        uint8_t byte = c.flip_flop_high ? uint8_t(value >> 8) : uint8_t(value);
        // One flip-flop serves all four channels of the controller, for reads and writes alike. A
        // single stray access therefore swaps low and high bytes for whatever comes next, until
        // the flip-flop is cleared.
        c.flip_flop_high = !c.flip_flop_high;
        return byte;
    }
    switch (reg) {
        case REG_STATUS_COMMAND: {
            // Terminal-count bits are cleared by reading them; request bits stay.
            uint8_t status = c.status;
            c.status &= 0xF0;
            return status;
        }
        case REG_TEMPORARY_MASTER_CLEAR:
            return c.temporary;
        default:
            return 0xFF;  // write-only registers
    }
}

void Dma::write_register(Controller& c, int reg, uint8_t value) {
    if (reg < 8) {
        Channel& ch = c.channels[reg >> 1];
        bool high = c.flip_flop_high;
        c.flip_flop_high = !c.flip_flop_high;
        // A write sets base and current together; auto-initialise reloads from the base.
        auto put = [&](uint16_t& base, uint16_t& current) {
            // With a base of 1234h, writing 78h and then 56h gives 1278h and then 5678h. Each half
            // also overwrites the whole current value, so progress made by a running transfer is
            // lost.
            base =
                high ? uint16_t((base & 0x00FF) | (value << 8)) : uint16_t((base & 0xFF00) | value);
            current = base;
        };
        if (reg & 1)
            put(ch.base_count, ch.current_count);
        else
            put(ch.base_address, ch.current_address);
        return;
    }
    switch (reg) {
        case REG_STATUS_COMMAND:
            c.command = value;
            break;
        case REG_REQUEST:
            c.request = value;
            break;
        case REG_SINGLE_MASK:
            // Bit 2 chooses set or clear and the low two bits the channel: 05h masks channel 1,
            // 01h opens it again.
            if (value & 4)
                c.mask |= uint8_t(1 << (value & 3));
            else
                c.mask &= uint8_t(~(1 << (value & 3)));
            break;
        case REG_MODE:
            c.channels[value & MODE_CHANNEL_MASK].mode = value;
            break;
        case REG_CLEAR_FLIP_FLOP:
            c.flip_flop_high = false;
            break;
        case REG_TEMPORARY_MASTER_CLEAR:
            // Master clear: as after power-on, every channel masked.
            c.command = 0;
            c.status = 0;
            c.request = 0;
            c.temporary = 0;
            c.flip_flop_high = false;
            c.mask = 0x0F;
            break;
        case REG_CLEAR_MASK:
            c.mask = 0;
            break;
        case REG_ALL_MASK:
            c.mask = value & 0x0F;
            break;
        default:
            break;
    }
}

// ---- transfers -----------------------------------------------------------------------------

bool Dma::step(int controller, int index) {
    Controller& c = controllers_[controller];
    Channel& ch = c.channels[index];
    // The address wraps at 16 bits and never carries into the page register.
    ch.current_address =
        uint16_t((ch.mode & MODE_DECREMENT) ? ch.current_address - 1 : ch.current_address + 1);
    // Zero is tested before counting down, so a count of n moves n + 1 units: from 2 the calls see
    // 2, 1 and 0, and the third is the terminal count.
    if (ch.current_count != 0) {
        ch.current_count = uint16_t(ch.current_count - 1);
        return true;
    }
    // The count ran out past zero: terminal count.
    c.status |= uint8_t(1 << index);
    if (ch.mode & MODE_AUTO_INITIALISE) {
        ch.current_address = ch.base_address;
        ch.current_count = ch.base_count;
        return true;
    }
    ch.current_count = 0xFFFF;
    c.mask |= uint8_t(1 << index);
    return false;
}

// The run's last byte goes through step, which knows the terminal count.
void Dma::take_to_terminal_count(uint8_t channel) {
    Channel& ch = controllers_[channel >> 2].channels[channel & 3];
    // take_run comes here only when the run, already cut at the page end, is longer than the
    // count, so this sum cannot pass FFFFh. From address 1000h and count 3 it gives 1003h with
    // count 0, and step then makes the last move.
    ch.current_address = uint16_t(ch.current_address + ch.current_count);
    ch.current_count = 0;
    step(channel >> 2, channel & 3);
}

size_t Dma::read(uint8_t number, uint8_t* out, size_t length_bytes) {
    number &= 7;
    const int controller = number >> 2;
    const int index = number & 3;
    Controller& c = controllers_[controller];
    Channel& ch = c.channels[index];
    const uint8_t page_value = page_registers_[page_port(number) & 0x0F];
    size_t moved = 0;
    if (controller == 0 && !(ch.mode & MODE_DECREMENT)) {
        // One request may need several runs, since take_run stops at the page end and at terminal
        // count. With auto-initialise and a count of 3, a request for 8 bytes copies the same 4
        // bytes twice; without it, the channel masks itself after the first run and the next call
        // returns nullptr.
        size_t run = 0;
        while (moved < length_bytes) {
            const uint8_t* bytes = take_run(number, length_bytes - moved, run);
            if (bytes == nullptr) break;
            std::memcpy(out + moved, bytes, run);
            moved += run;
        }
    } else if (controller == 0) {
        while (moved < length_bytes && !(c.mask & (1 << index))) {
            uint32_t address = (uint32_t(page_value) << 16) | ch.current_address;
            // The byte is fetched before step, which moves the address on and may reload it.
            out[moved++] = memory_[memory_offset(address)];
            if (!step(controller, index)) break;
        }
    } else {
        // Word channels: the page's low bit is not used and the address counts words.
        while (moved + 2 <= length_bytes && !(c.mask & (1 << index))) {
            // The top bit of the word address takes the place of the page's low bit, so a channel
            // spans 128 KB: page 03h with address 8000h gives 20000h | 10000h = 30000h.
            uint32_t address =
                (uint32_t(page_value & 0xFE) << 16) | (uint32_t(ch.current_address) << 1);
            out[moved++] = memory_[memory_offset(address)];
            out[moved++] = memory_[memory_offset(address + 1)];
            if (!step(controller, index)) break;
        }
    }
    return moved;
}

// ---- inspection ----------------------------------------------------------------------------

bool Dma::masked(uint8_t number) const {
    return controllers_[(number >> 2) & 1].mask & (1 << (number & 3));
}
uint8_t Dma::mode(uint8_t number) const {
    return channel(number & 7).mode;
}
uint16_t Dma::current_address(uint8_t number) const {
    return channel(number & 7).current_address;
}
uint16_t Dma::current_count(uint8_t number) const {
    return channel(number & 7).current_count;
}
uint16_t Dma::base_address(uint8_t number) const {
    return channel(number & 7).base_address;
}
uint16_t Dma::base_count(uint8_t number) const {
    return channel(number & 7).base_count;
}
uint8_t Dma::page(uint8_t number) const {
    return page_registers_[page_port(number) & 0x0F];
}

}  // namespace pc
