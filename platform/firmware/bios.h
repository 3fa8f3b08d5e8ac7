// The virtual BIOS: power-on set-up of the vector table, the controllers and the data area,
// the default interrupt handlers (timer tick, keyboard, real-time clock, spurious lines), and
// the video and keyboard services the programs call.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/program/pc.h"

namespace pc {

class Machine;

// The program waits for a key that can never come (no one types and nothing is scheduled).
struct InputExhausted {};

// BIOS data area offsets (segment 0040h).
inline constexpr uint16_t BDA_KEYBOARD_FLAGS = 0x17;
inline constexpr uint16_t BDA_KEYBOARD_HEAD = 0x1A;
inline constexpr uint16_t BDA_KEYBOARD_TAIL = 0x1C;
inline constexpr uint16_t BDA_KEYBOARD_BUFFER = 0x1E;
inline constexpr uint16_t BDA_KEYBOARD_BUFFER_END = 0x3E;
inline constexpr uint16_t BDA_VIDEO_MODE = 0x49;
inline constexpr uint16_t BDA_SCREEN_COLUMNS = 0x4A;
inline constexpr uint16_t BDA_CURSOR_POSITION = 0x50;
inline constexpr uint16_t BDA_TIMER_TICKS = 0x6C;
inline constexpr uint16_t BDA_INTRA_APPLICATION = 0xF0;  // 16 bytes for the programs' use

class Bios {
  public:
    explicit Bios(Machine& machine);

    // Power-on self test: vectors, PIC, PIT, CMOS, data area, text mode.
    void boot();

    // Keys typed ahead before the program asks (scan code << 8 | character each); they are
    // fed into the keyboard buffer as it has room.
    void type_ahead(uint16_t key);
    size_t keys_waiting() const;

    // INT 10h
    void set_video_mode(uint8_t mode);
    void teletype(char c);  // AH=0Eh: CR, LF, BS, BEL handled, the screen scrolls
    void write_string(const char* text, uint16_t length, uint8_t row, uint8_t column,
                      uint8_t attribute);
    // INT 10h AH=03h, page 0: the cursor as the data area holds it (a bus slice, as a read).
    CursorInfo cursor();
    // INT 16h AH=00h
    uint16_t wait_key();

  private:
    static void timer_tick();
    static void keyboard_interrupt();
    static void clock_interrupt();
    static void master_spurious();
    static void slave_spurious();
    static void no_operation();
    bool buffer_put(uint16_t key);
    bool buffer_take(uint16_t& key);
    void refill_from_type_ahead();
    void scroll_up();

    Machine& machine_;
    std::deque<uint16_t> type_ahead_;
};

}  // namespace pc
