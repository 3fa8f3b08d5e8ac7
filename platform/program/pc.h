// What a program of this show may ask of the PC it runs on: I/O ports, the interrupt flag and
// vectors, physical memory and the BIOS data area, and the BIOS and DOS services it calls.
//
// Every port access and every BIOS-data access costs one bus slice of virtual time (about a
// microsecond); pending interrupts are taken right after it, so busy-waits move time forward.
// Plain computation costs no time at all. No program loop may spin on plain memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// ---- I/O ports ---------------------------------------------------------------------------
uint8_t in8(uint16_t port);
uint16_t in16(uint16_t port);
void out8(uint16_t port, uint8_t value);
void out16(uint16_t port, uint16_t value);

// ---- busy-waits ------------------------------------------------------------------------------
// What a busy-wait on one port or one BIOS-data word saw: the last value read and how many
// reads it made.
struct PollResult {
    uint32_t value = 0;
    uint32_t polls = 0;
};

// Reads `port` again and again while (value & mask) == while_equal, at most max_polls times
// (at least once): exactly the reads of the loop `do value = in8(port); while (...)`, at the
// same virtual times, with interrupts taken between them. A stretch of reads that cannot see
// a change (the device promises its value, no event comes) may be answered at once; the
// count tells a loop that counts its passes how many there were.
PollResult poll_port8(uint16_t port, uint8_t mask, uint8_t while_equal, uint32_t max_polls);
// The same for a 32-bit word of the BIOS data area, read while it equals while_equal.
PollResult poll_bios_data32(uint16_t offset, uint32_t while_equal, uint32_t max_polls);
// Reads a 16-bit count from `port` as two reads, low byte then high, again and again until it
// has gone down by at least `distance` from `from` (uint16_t(from - count) >= distance, which
// holds across the counter's reload), at most max_pairs times (at least once): exactly the
// reads of the loop `do count = in8(port) | in8(port) << 8; while (...)`. The timer's count is
// known from the time alone until the next event, so such a stretch may be answered at once;
// `polls` counts the pairs.
PollResult poll_count_down(uint16_t port, uint16_t from, uint16_t distance, uint32_t max_pairs);

// ---- CPU interrupt flag --------------------------------------------------------------------
void cli();
void sti();  // pending interrupts are taken at once
bool interrupts_enabled();

// ---- interrupt vectors ---------------------------------------------------------------------
// A far address as the vector table stores it: segment in the high half, offset in the low.
using FarPtr = uint32_t;
using InterruptHandler = void (*)();

// Gives a routine of the program a far address that can be put into the vector table. The same
// routine always gets the same address.
FarPtr far_address(InterruptHandler handler);
FarPtr get_vector(uint8_t number);
void set_vector(uint8_t number, FarPtr address);
// Passes the interrupt being served on to a previous handler, which ends the interrupt itself
// (a far jump on the PC). Returns when that handler has returned.
void chain_interrupt(FarPtr previous);

// ---- memory ----------------------------------------------------------------------------------
inline constexpr uint32_t MEMORY_SIZE = 1u << 20;
// Where a physical address lies in the machine's memory: addresses wrap at its end.
inline constexpr uint32_t memory_offset(uint32_t address) {
    return address & (MEMORY_SIZE - 1);
}
inline constexpr uint32_t physical_address(uint16_t segment, uint16_t offset) {
    return (uint32_t(segment) << 4) + offset;
}
// Host pointer to a physical address of the 1 MiB. DMA and the video window live there.
uint8_t* physical(uint32_t address);

// The BIOS data area at 0040:0000. These accessors cost a bus slice each.
uint8_t bios_data_read8(uint16_t offset);
uint16_t bios_data_read16(uint16_t offset);
uint32_t bios_data_read32(uint16_t offset);
void bios_data_write8(uint16_t offset, uint8_t value);
void bios_data_write16(uint16_t offset, uint16_t value);
void bios_data_write32(uint16_t offset, uint32_t value);

// ---- BIOS services ---------------------------------------------------------------------------
void bios_set_video_mode(uint8_t mode);  // INT 10h AH=00h: 03h text 80x25, 13h 320x200x256
struct CursorInfo {
    uint8_t row, column;
};
CursorInfo bios_get_cursor();  // INT 10h AH=03h, page 0
// INT 10h AH=13h: write a string at a position on page 0 with one attribute, cursor moved.
void bios_write_string(const char* text, uint16_t length, uint8_t row, uint8_t column,
                       uint8_t attribute);
// INT 16h AH=00h: waits for a key and takes it out of the buffer. Scan code << 8 | character.
uint16_t bios_wait_key();

// ---- DOS services (INT 21h) ----------------------------------------------------------------
// ok is the inverse of the carry flag. On failure error holds the DOS error code.
struct DosResult {
    bool ok = false;
    uint16_t error = 0;
    uint32_t value = 0;  // handle, byte count, segment, file position, ...
};

inline constexpr uint16_t DOS_ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint16_t DOS_ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint16_t DOS_ERROR_TOO_MANY_FILES = 4;
inline constexpr uint16_t DOS_ERROR_ACCESS_DENIED = 5;
inline constexpr uint16_t DOS_ERROR_INVALID_HANDLE = 6;
inline constexpr uint16_t DOS_ERROR_INSUFFICIENT_MEMORY = 8;
inline constexpr uint16_t DOS_ERROR_INVALID_BLOCK = 9;
inline constexpr uint16_t DOS_ERROR_BAD_FORMAT = 11;
inline constexpr uint16_t DOS_ERROR_INVALID_ACCESS = 12;

inline constexpr uint8_t DOS_ACCESS_READ = 0;
inline constexpr uint8_t DOS_ACCESS_WRITE = 1;
inline constexpr uint8_t DOS_ACCESS_READ_WRITE = 2;

inline constexpr uint8_t DOS_SEEK_START = 0;
inline constexpr uint8_t DOS_SEEK_CURRENT = 1;
inline constexpr uint8_t DOS_SEEK_END = 2;

// Names are plain names in the DOS current directory: a drive, a path separator or ".." is
// refused with DOS_ERROR_PATH_NOT_FOUND and never followed.
void dos_print(const char* text);                                   // 09h, up to "$"
DosResult dos_create(const char* name);                             // 3Ch, normal attributes
DosResult dos_open(const char* name, uint8_t access);               // 3Dh
DosResult dos_close(uint16_t handle);                               // 3Eh
DosResult dos_read(uint16_t handle, void* buffer, uint16_t count);  // 3Fh, value = bytes read
DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count);  // 40h
DosResult dos_delete(const char* name);                                    // 41h
DosResult dos_seek(uint16_t handle, uint8_t origin, int32_t offset);       // 42h, value = position
// 48h: value = segment of the new block; on failure value = largest free block (paragraphs).
DosResult dos_allocate(uint16_t paragraphs);
DosResult dos_free(uint16_t segment);                         // 49h
DosResult dos_resize(uint16_t segment, uint16_t paragraphs);  // 4Ah, value as for 48h

#pragma pack(push, 1)
// The parameter block of load-and-execute, in the DOS layout (14 bytes).
struct ExecParamBlock {
    uint16_t environment_segment;  // 0 = a copy of the caller's environment
    uint16_t command_tail_offset, command_tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
};
#pragma pack(pop)
static_assert(sizeof(ExecParamBlock) == 14);

// 4Bh/00h: runs the program file and returns when it has terminated. A missing or foreign
// file fails at once.
DosResult dos_exec(const char* name, const ExecParamBlock& block);
// 4Ch: ends the running program from wherever it is called.
[[noreturn]] void dos_terminate(uint8_t exit_code);
uint16_t dos_get_psp();              // 62h
void dos_set_psp(uint16_t segment);  // 50h

}  // namespace pc
