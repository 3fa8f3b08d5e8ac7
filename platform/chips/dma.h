// The two 8237A DMA controllers of the AT: channels 0 to 3 move bytes (ports 00h-0Fh),
// channels 4 to 7 move 16-bit words (ports C0h-DFh, registers on even ports), and the page
// registers at 81h-8Fh give the address bits above 16. Per channel: base and current address
// and count behind the byte flip-flop, the mode (transfer type, auto-initialise, direction)
// and the mask bit; per controller the status register with the terminal-count bits, which a
// read clears.
//
// A device moves data with read(): the controller hands out bytes from memory at the
// channel's current address as long as the channel is unmasked, counting down and wrapping
// with auto-initialise or masking itself at terminal count as the chip does. Devices that
// move data as time passes register a catch-up routine; it runs before every access to the
// controllers' ports, so a program that reads the current address sees the present moment.
//
// The transfer type and the single, block, demand and cascade modes are kept but not obeyed:
// every transfer goes from memory to the device, as fast as the device asks, which is all the
// sound cards' playback and uploads need. Memory-to-memory transfers are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"
#include "platform/program/pc.h"

namespace pc {

class Dma : public PortDevice {
  public:
    static constexpr uint8_t CHANNELS = 8;

    // Mode register fields.
    static constexpr uint8_t MODE_CHANNEL_MASK = 0x03;
    static constexpr uint8_t MODE_TRANSFER_MASK = 0x0C;
    static constexpr uint8_t MODE_TRANSFER_VERIFY = 0x00;
    static constexpr uint8_t MODE_TRANSFER_WRITE = 0x04;  // device to memory
    static constexpr uint8_t MODE_TRANSFER_READ = 0x08;   // memory to device
    static constexpr uint8_t MODE_AUTO_INITIALISE = 0x10;
    static constexpr uint8_t MODE_DECREMENT = 0x20;

    explicit Dma(const DeviceContext& context);

    // Moves up to `length_bytes` bytes of memory to the device on `channel`, stopping early
    // when the channel is (or becomes) masked. On a word channel only whole words move.
    // Returns the number of bytes moved.
    size_t read(uint8_t channel, uint8_t* out, size_t length_bytes);

    // The same for a device that takes the bytes where they lie: moves the bytes of one
    // straight run in memory (up to `length_bytes`, to the terminal count or the end of the
    // 64 KB page) and returns where they start, with their number in `moved`. Returns nullptr
    // and moves nothing where the channel is masked or does not count up through bytes.
    const uint8_t* take_run(uint8_t channel, size_t length_bytes, size_t& moved) {
        channel &= 7;
        Controller& c = controllers_[channel >> 2];
        const int index = channel & 3;
        Channel& ch = c.channels[index];
        moved = 0;
        if ((channel & 4) || (ch.mode & MODE_DECREMENT) || (c.mask & (1 << index)) ||
            length_bytes == 0)
            return nullptr;
        const size_t to_page_end = size_t(0x10000) - ch.current_address;
        size_t run = length_bytes < to_page_end ? length_bytes : to_page_end;
        const uint8_t* bytes =
            memory_ + memory_offset(uint32_t(page_registers_[PAGE_INDEX[channel]]) << 16 |
                                    ch.current_address);
        if (run <= ch.current_count) {
            // Short of terminal count: the address may run to the page's end and wrap.
            ch.current_address = uint16_t(ch.current_address + run);
            ch.current_count = uint16_t(ch.current_count - run);
        } else {
            run = size_t(ch.current_count) + 1;
            take_to_terminal_count(channel);
        }
        moved = run;
        return bytes;
    }

    // Runs before every access to the controllers' ports.
    void add_catch_up(std::function<void()> catch_up);

    // For devices, tests and traces; no port access, no side effects.
    bool masked(uint8_t channel) const;
    uint8_t mode(uint8_t channel) const;
    uint16_t current_address(uint8_t channel) const;
    uint16_t current_count(uint8_t channel) const;
    uint16_t base_address(uint8_t channel) const;
    uint16_t base_count(uint8_t channel) const;
    uint8_t page(uint8_t channel) const;
    // Terminal counts reached since the status register was last read (bits 0 to 3).
    uint8_t terminal_counts(int controller) const { return controllers_[controller].status & 0x0F; }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

  private:
    struct Channel {
        uint16_t base_address = 0;
        uint16_t base_count = 0;
        uint16_t current_address = 0;
        uint16_t current_count = 0;
        uint8_t mode = 0;
    };
    struct Controller {
        Channel channels[4];
        uint8_t mask = 0x0F;
        uint8_t status = 0;
        uint8_t command = 0;
        uint8_t request = 0;
        uint8_t temporary = 0;
        bool flip_flop_high = false;  // the next byte of an address or count is the high one
    };

    // Register number 0..15 of a controller port, or -1 for the page registers.
    static int controller_of(uint16_t port);
    static int register_of(uint16_t port);
    static uint16_t page_port(uint8_t channel);
    uint8_t read_register(Controller& c, int reg);
    void write_register(Controller& c, int reg, uint8_t value);
    // One transfer unit on a channel: advances address and count, handles terminal count.
    // Returns false when the channel masked itself at terminal count.
    bool step(int controller, int index);
    void catch_up_devices();
    // Moves a byte channel's run up to and through its terminal count.
    void take_to_terminal_count(uint8_t channel);
    // Page register of each channel (port 80h + index), as the AT wires them.
    static constexpr uint8_t PAGE_INDEX[CHANNELS] = {0x7, 0x3, 0x1, 0x2, 0xF, 0xB, 0x9, 0xA};
    const Channel& channel(uint8_t number) const {
        return controllers_[number >> 2].channels[number & 3];
    }

    uint8_t* memory_;  // the machine's, for the whole run
    Controller controllers_[2];
    uint8_t page_registers_[16] = {};  // ports 80h..8Fh; 80h itself is not ours
    std::vector<std::function<void()>> catch_ups_;
    bool catching_up_ = false;
    PortClaim first_ports_, second_ports_, page_ports_;
};

}  // namespace pc
