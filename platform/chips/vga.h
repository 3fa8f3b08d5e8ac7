// The VGA as the programs see it: BIOS modes 03h (80x25 text at B8000h) and 13h (320x200,
// 256 colours at A0000h), the DAC (ports 3C7h-3C9h, 6-bit components), and the input status
// register 3DAh whose bit 3 shows the vertical retrace of the 70.086 Hz picture. The CRTC's
// registers (3D4h/3D5h) hold what is written; the sequencer, the graphics and attribute
// controllers, planar modes, panning and split screens are left out: the programs use none
// of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/virtual_time.h"
#include "platform/program/pc.h"

namespace pc {

class Timer;

// What the monitor shows: 0xRRGGBB pixels, row after row.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
};

class Vga : public PortDevice {
  public:
    static constexpr uint32_t DOT_CLOCK_HZ = 25'175'000;
    static constexpr uint32_t DOTS_PER_LINE = 800;
    static constexpr uint32_t LINES_PER_FRAME = 449;
    static constexpr uint32_t VISIBLE_LINES = 400;
    static constexpr uint32_t VISIBLE_DOTS = 640;
    static constexpr uint32_t RETRACE_START_LINE = 412;
    static constexpr uint32_t RETRACE_END_LINE = 414;  // exclusive: a retrace of two lines
    static constexpr uint32_t GRAPHICS_ADDRESS = 0xA0000;
    static constexpr uint32_t TEXT_ADDRESS = 0xB8000;

    // Told at the start of every vertical retrace: a whole picture has been scanned out.
    using FrameScanned = std::function<void(Vga& vga, VirtualTime at)>;
    Vga(const DeviceContext& context, FrameScanned frame_scanned);

    uint8_t mode() const { return mode_; }
    // Set by the BIOS mode service: memory cleared, default palette loaded.
    void set_mode(uint8_t mode);
    const std::array<uint8_t, 768>& dac() const { return dac_; }
    uint8_t pel_mask() const { return pel_mask_; }
    void set_cursor(uint8_t row, uint8_t column) {
        cursor_row_ = row;
        cursor_column_ = column;
    }
    uint8_t cursor_row() const { return cursor_row_; }
    uint8_t cursor_column() const { return cursor_column_; }
    bool in_vertical_retrace(VirtualTime t) const;
    uint64_t frames_scanned() const { return frames_; }
    // The next start of a vertical retrace after time t.
    VirtualTime next_retrace_start(VirtualTime t) const;

    // The screen as the monitor shows it now: mode 13h with the DAC applied (320x200), or
    // the text screen drawn with the font (640x400).
    ScreenPicture picture() const;
    // The text screen as characters, 25 lines with trailing spaces removed.
    std::vector<std::string> text_lines() const;

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    // The input status stays as it is until the beam reaches the next edge of the display
    // enable or the next line; the other registers promise nothing.
    uint64_t steady_until(uint16_t port, uint64_t now) override;
    // The retrace bit alone changes only where the retrace starts and ends.
    uint64_t masked_steady_until(uint16_t port, uint64_t now, uint8_t mask) override;

  private:
    void retrace_started();
    void load_default_palette();
    uint8_t* physical(uint32_t address) const { return memory_ + memory_offset(address); }
    uint8_t input_status() const;

    Timeline& timeline_;
    uint8_t* memory_;  // the machine's, for the whole run
    FrameScanned frame_scanned_;
    Timer* timer_;
    PortClaim dac_ports_, status_port_, mono_status_port_, crtc_ports_;
    uint8_t mode_ = 3;
    std::array<uint8_t, 768> dac_{};
    uint16_t dac_write_ = 0;  // component index of the next data write
    uint16_t dac_read_ = 0;
    uint8_t pel_mask_ = 0xFF;
    uint8_t crtc_index_ = 0;
    std::array<uint8_t, 32> crtc_{};
    uint8_t cursor_row_ = 0, cursor_column_ = 0;
    uint64_t frames_ = 0;
};

// The 8x16 font of the text mode, 256 glyphs of 16 bytes (bit 7 leftmost).
const uint8_t* text_mode_font();

}  // namespace pc
