// Everything a scanned picture is made of: the mode, the video memory in use, the DAC, the
// pixel mask, and in text mode the cursor and its blink phase. Comparing these costs a few
// microseconds, drawing the picture anew a pass over 256,000 pixels of text, so the host
// draws a frame only when one of them has changed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pc {

class Machine;
class Vga;

class ScreenState {
  public:
    // Takes the state of the screen as it is now; returns whether it differs from the one
    // taken before (always true the first time).
    bool update(Machine& machine, Vga& vga);

  private:
    bool valid_ = false;
    uint8_t mode_ = 0;
    uint8_t pel_mask_ = 0;
    uint8_t cursor_row_ = 0, cursor_column_ = 0;
    bool cursor_on_ = false;
    std::array<uint8_t, 768> dac_{};
    std::vector<uint8_t> memory_;
};

}  // namespace pc
