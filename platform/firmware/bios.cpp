/*
 * Brings the emulated PC to a usable state and then serves its screen and keyboard. Cursor, shift
 * flags and key ring live in the machine's own data area at 0x400, where interrupt handlers and
 * services share them. A key travels from port 0x60 through keyboard_interrupt into the ring, or
 * from the type-ahead queue when the ring has room, and leaves through wait_key. boot has to come
 * first, because it installs the handlers and sets the ring's pointers.
 */
#include "platform/firmware/bios.h"

#include <cstring>

#include "platform/chips/cmos.h"
#include "platform/chips/keyboard.h"
#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "platform/chips/vga.h"
#include "platform/firmware/scancodes.h"
#include "platform/machine/machine.h"

namespace pc {

namespace {
constexpr uint32_t BDA = 0x400;
// The offsets at which the ring's bounds are stored, not the bounds themselves.
constexpr uint16_t BDA_BUFFER_START = 0x80;
constexpr uint16_t BDA_BUFFER_STOP = 0x82;
constexpr uint8_t SHIFT_FLAGS_MASK = 0x03;  // right and left shift held
// 1,573,040 ticks: at 65536 timer counts each, about 18.2 a second over 86,400 seconds.
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
constexpr VirtualTime KEY_WAIT_SLICE = PS_PER_MS;

// Ctrl, Alt and the lock keys only change the BIOS's flags; they are no keys of their own.
bool is_lock_or_modifier(uint8_t make) {
    return make == 0x1D || make == 0x38 || make == 0x3A || make == 0x45 || make == 0x46;
}

// Yields a reference into the machine's memory, so an assignment to the result changes the data
// area itself.
uint8_t& bda8(Machine& m, uint16_t offset) {
    return *m.physical(BDA + offset);
}
// Low byte first, as the x86 stores words: bytes 1E 00 read as 0x001E.
uint16_t bda16(Machine& m, uint16_t offset) {
    return uint16_t(bda8(m, offset) | bda8(m, uint16_t(offset + 1)) << 8);
}
void set_bda16(Machine& m, uint16_t offset, uint16_t value) {
    bda8(m, offset) = uint8_t(value);
    bda8(m, uint16_t(offset + 1)) = uint8_t(value >> 8);
}
}  // namespace

Bios::Bios(Machine& machine) : machine_(machine) {}

// Every vector gets a bare return before the real handlers replace some of them, so an unclaimed
// interrupt does no harm. Interrupts are enabled last, once controllers, ring and screen are ready
// for a handler to use.
void Bios::boot() {
    Machine& m = machine_;
    FarPtr iret = m.far_address(&Bios::no_operation);
    for (int v = 0; v < 256; ++v) m.set_vector(uint8_t(v), iret);
    m.set_vector(0x08, m.far_address(&Bios::timer_tick));
    m.set_vector(0x09, m.far_address(&Bios::keyboard_interrupt));
    for (int v = 0x0A; v <= 0x0F; ++v)
        m.set_vector(uint8_t(v), m.far_address(&Bios::master_spurious));
    m.set_vector(0x70, m.far_address(&Bios::clock_interrupt));
    for (int v = 0x71; v <= 0x77; ++v)
        m.set_vector(uint8_t(v), m.far_address(&Bios::slave_spurious));

    // Timer, keyboard, cascade and floppy lines open; the rest waits for its drivers.
    m.pic().initialise(0x08, 0x70, 0xB8, 0xFF);
    m.pit().start(3, 65536);

    std::memset(m.physical(BDA), 0, 256);
    set_bda16(m, 0x13, 640);  // KiB of conventional memory
    // Head equal to tail means an empty ring.
    set_bda16(m, BDA_KEYBOARD_HEAD, BDA_KEYBOARD_BUFFER);
    set_bda16(m, BDA_KEYBOARD_TAIL, BDA_KEYBOARD_BUFFER);
    set_bda16(m, BDA_BUFFER_START, BDA_KEYBOARD_BUFFER);
    set_bda16(m, BDA_BUFFER_STOP, BDA_KEYBOARD_BUFFER_END);
    set_video_mode(0x03);
    m.sti();
}

// ---- default interrupt handlers ------------------------------------------------------------

void Bios::timer_tick() {
    // The count runs from 0 to 0x1800AF; the next tick makes it 0 again and sets the byte at 0x70
    // to mark that midnight passed.
    uint32_t ticks = bios_data_read32(BDA_TIMER_TICKS) + 1;
    if (ticks >= TICKS_PER_DAY) {
        ticks = 0;
        bios_data_write8(0x70, 1);
    }
    bios_data_write32(BDA_TIMER_TICKS, ticks);
    // End of interrupt: until the controller gets it, it holds back this line and those of lower
    // priority.
    out8(0x20, 0x20);
}

// Handlers are static, with no object of their own, so the machine comes from Machine::current().
void Bios::keyboard_interrupt() {
    Machine& m = Machine::current();
    uint8_t code = in8(0x60);
    uint8_t& flags = bda8(m, BDA_KEYBOARD_FLAGS);
    // Press and release share the low seven bits: 0x1E and 0x9E both give 0x1E.
    uint8_t make = code & 0x7F;
    bool released = code & SCAN_BREAK_BIT;
    if (make == SCAN_LEFT_SHIFT || make == SCAN_RIGHT_SHIFT) {
        uint8_t bit = make == SCAN_LEFT_SHIFT ? 0x02 : 0x01;
        flags = uint8_t(released ? flags & ~bit : flags | bit);
    } else if (!released && !is_lock_or_modifier(make)) {
        uint8_t character = scancode_character(make, flags & SHIFT_FLAGS_MASK);
        // Scan code high, character low: 0x1E with 'a' makes 0x1E61. When the ring is full the key
        // is dropped.
        m.bios().buffer_put(uint16_t(make << 8 | character));
    }
    out8(0x20, 0x20);
}

void Bios::clock_interrupt() {
    // Reading the clock's register 0x0C clears its pending flags; without that it would raise no
    // further interrupt.
    out8(0x70, 0x0C);
    in8(0x71);
    // Slave lines reach the processor through the master, so both controllers need an end of
    // interrupt.
    out8(0xA0, 0x20);
    out8(0x20, 0x20);
}

void Bios::master_spurious() {
    out8(0x20, 0x20);
}

void Bios::slave_spurious() {
    out8(0xA0, 0x20);
    out8(0x20, 0x20);
}

void Bios::no_operation() {}

// ---- keyboard buffer -----------------------------------------------------------------------

bool Bios::buffer_put(uint16_t key) {
    // One slot stays empty to tell full from empty, so the 16 slots from 0x1E to 0x3E hold 15
    // keys. A tail of 0x3C steps to 0x3E, the stop, and wraps to 0x1E.
    Machine& m = machine_;
    uint16_t tail = bda16(m, BDA_KEYBOARD_TAIL);
    uint16_t next = uint16_t(tail + 2);
    if (next >= bda16(m, BDA_BUFFER_STOP)) next = bda16(m, BDA_BUFFER_START);
    if (next == bda16(m, BDA_KEYBOARD_HEAD)) return false;  // full: the key is lost
    // The key is stored before the tail moves, so a slot counts as filled only when it holds its
    // key.
    set_bda16(m, tail, key);
    set_bda16(m, BDA_KEYBOARD_TAIL, next);
    return true;
}

// On an empty ring this returns false and leaves key untouched.
bool Bios::buffer_take(uint16_t& key) {
    Machine& m = machine_;
    uint16_t head = bda16(m, BDA_KEYBOARD_HEAD);
    if (head == bda16(m, BDA_KEYBOARD_TAIL)) return false;
    key = bda16(m, head);
    uint16_t next = uint16_t(head + 2);
    if (next >= bda16(m, BDA_BUFFER_STOP)) next = bda16(m, BDA_BUFFER_START);
    set_bda16(m, BDA_KEYBOARD_HEAD, next);
    return true;
}

// Even with room in the ring the key joins the queue first, which keeps typed-ahead keys in order.
void Bios::type_ahead(uint16_t key) {
    type_ahead_.push_back(key);
    refill_from_type_ahead();
}

void Bios::refill_from_type_ahead() {
    while (!type_ahead_.empty() && buffer_put(type_ahead_.front())) type_ahead_.pop_front();
}

size_t Bios::keys_waiting() const {
    Machine& m = machine_;
    uint16_t head = bda16(m, BDA_KEYBOARD_HEAD), tail = bda16(m, BDA_KEYBOARD_TAIL);
    uint16_t size = uint16_t(bda16(m, BDA_BUFFER_STOP) - bda16(m, BDA_BUFFER_START));
    // Adding size keeps the difference positive after a wrap: head 0x3A and tail 0x20 give (0x20 +
    // 0x20 - 0x3A) % 0x20 = 6 bytes, 3 keys.
    return size_t((tail + size - head) % size / 2) + type_ahead_.size();
}

CursorInfo Bios::cursor() {
    const uint16_t position = machine_.bios_data_read16(BDA_CURSOR_POSITION);
    return CursorInfo{uint8_t(position >> 8), uint8_t(position)};
}

uint16_t Bios::wait_key() {
    Machine& m = machine_;
    bool saved_flag = m.interrupt_flag();
    m.sti();  // the keyboard interrupt fills the buffer while we wait
    uint16_t key;
    for (;;) {
        // Typed-ahead keys go in before the ring is checked, so they are served without any
        // waiting.
        refill_from_type_ahead();
        if (buffer_take(key)) break;
        bool more_can_come =
            m.keyboard().code_waiting() || m.keyboard().codes_queued() ||
            (m.host() && m.host()->wait_for_input(m.now(), m.now() + KEY_WAIT_SLICE));
        if (!more_can_come) {
            // The caller's interrupt flag is restored on this way out too.
            if (!saved_flag) m.cli();
            throw InputExhausted{};
        }
        m.idle(KEY_WAIT_SLICE);
    }
    refill_from_type_ahead();
    if (!saved_flag) m.cli();
    return key;
}

// ---- video ---------------------------------------------------------------------------------

void Bios::set_video_mode(uint8_t mode) {
    Machine& m = machine_;
    m.vga().set_mode(mode & 0x7F);
    bda8(m, BDA_VIDEO_MODE) = mode & 0x7F;
    set_bda16(m, BDA_SCREEN_COLUMNS, mode == 0x13 ? 40 : 80);
    set_bda16(m, BDA_CURSOR_POSITION, 0);
    m.advance(PS_PER_MS);  // reprogramming the card and clearing its memory takes a while
}

void Bios::scroll_up() {
    uint8_t* text = machine_.physical(Vga::TEXT_ADDRESS);
    // Rows are 160 bytes (80 cells of character and attribute) and source and target overlap,
    // hence memmove.
    std::memmove(text, text + 160, 160 * 24);
    for (int i = 0; i < 80; ++i) {
        text[160 * 24 + 2 * i] = ' ';
        text[160 * 24 + 2 * i + 1] = 0x07;
    }
}

void Bios::teletype(char c) {
    Machine& m = machine_;
    uint8_t column = bda8(m, BDA_CURSOR_POSITION);
    uint8_t row = bda8(m, BDA_CURSOR_POSITION + 1);
    if (m.vga().mode() != 0x03) return;  // graphics modes keep their picture
    switch (c) {
        case '\r':
            column = 0;
            break;
        case '\n':
            ++row;
            break;
        case '\b':
            if (column) --column;
            break;
        case '\a':
            break;
        default: {
            // Row 2, column 5 is cell 165, 330 bytes into text memory.
            uint8_t* cell = m.physical(Vga::TEXT_ADDRESS + 2u * (row * 80u + column));
            cell[0] = uint8_t(c);
            cell[1] = 0x07;
            if (++column == 80) {
                column = 0;
                ++row;
            }
        }
    }
    // Reached by a line feed on the last row or by a wrap at its end.
    if (row == 25) {
        scroll_up();
        row = 24;
    }
    bda8(m, BDA_CURSOR_POSITION) = column;
    bda8(m, BDA_CURSOR_POSITION + 1) = row;
    m.vga().set_cursor(row, column);
}

// Control characters are stored as plain cells and nothing scrolls: five characters from row 24,
// column 78 write two and stop.
void Bios::write_string(const char* text, uint16_t length, uint8_t row, uint8_t column,
                        uint8_t attribute) {
    Machine& m = machine_;
    if (m.vga().mode() != 0x03 || !text) return;
    for (uint16_t i = 0; i < length && row < 25; ++i) {
        uint8_t* cell = m.physical(Vga::TEXT_ADDRESS + 2u * (row * 80u + column));
        cell[0] = uint8_t(text[i]);
        cell[1] = attribute;
        if (++column == 80) {
            column = 0;
            ++row;
        }
    }
    bda8(m, BDA_CURSOR_POSITION) = column;
    bda8(m, BDA_CURSOR_POSITION + 1) = row;
    m.vga().set_cursor(row, column);
}

}  // namespace pc
