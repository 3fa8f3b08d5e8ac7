#include "host/core/pictures/screen_state.h"

#include <cstring>

#include "platform/machine/machine.h"
#include "platform/chips/vga.h"

namespace pc {

namespace {
constexpr size_t TEXT_BYTES = 80 * 25 * 2;
constexpr size_t GRAPHICS_BYTES = 320 * 200;
// The text cursor blinks every 16 frames.
constexpr uint64_t CURSOR_BLINK_FRAMES = 16;
}  // namespace

bool ScreenState::update(Machine& machine, Vga& vga) {
    bool graphics = vga.mode() == 0x13;
    const uint8_t* memory = machine.physical(graphics ? Vga::GRAPHICS_ADDRESS : Vga::TEXT_ADDRESS);
    size_t bytes = graphics ? GRAPHICS_BYTES : TEXT_BYTES;
    // The mask register reads back without side effects and without bus time when asked
    // directly rather than through the bus.
    uint8_t pel_mask = vga.pel_mask();
    bool cursor_on = (vga.frames_scanned() / CURSOR_BLINK_FRAMES) % 2 == 0;
    bool same = valid_ && mode_ == vga.mode() && pel_mask_ == pel_mask && memory_.size() == bytes &&
                std::memcmp(memory_.data(), memory, bytes) == 0 && dac_ == vga.dac() &&
                (graphics || (cursor_row_ == vga.cursor_row() &&
                              cursor_column_ == vga.cursor_column() && cursor_on_ == cursor_on));
    if (same) return false;
    valid_ = true;
    mode_ = vga.mode();
    pel_mask_ = pel_mask;
    cursor_row_ = vga.cursor_row();
    cursor_column_ = vga.cursor_column();
    cursor_on_ = cursor_on;
    dac_ = vga.dac();
    memory_.assign(memory, memory + bytes);
    return true;
}

}  // namespace pc
