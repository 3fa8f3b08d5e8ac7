// What a program of this show may ask of the PC it runs on: I/O ports, the interrupt flag and
// vectors, physical memory and the BIOS data area, the BIOS and DOS services it calls, and the
// poll services for busy-waits. The services themselves are listed, with what each does, in
// services.h; this header holds the types they use and declares them from that list.
//
// Every port access and every BIOS-data access costs one bus slice of virtual time (about a
// microsecond); pending interrupts are taken right after it, so busy-waits move time forward.
// Plain computation costs no time at all. No program loop may spin on plain memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// ---- busy-waits ------------------------------------------------------------------------------
// What a busy-wait on one port or one BIOS-data word saw: the last value read and how many
// reads it made.
struct PollResult {
    uint32_t value = 0;
    uint32_t polls = 0;
};

// ---- interrupt vectors ---------------------------------------------------------------------
// A far address as the vector table stores it: segment in the high half, offset in the low.
using FarPtr = uint32_t;
using InterruptHandler = void (*)();

// ---- memory ----------------------------------------------------------------------------------
inline constexpr uint32_t MEMORY_SIZE = 1u << 20;
// Where a physical address lies in the machine's memory: addresses wrap at its end.
inline constexpr uint32_t memory_offset(uint32_t address) {
    return address & (MEMORY_SIZE - 1);
}
inline constexpr uint32_t physical_address(uint16_t segment, uint16_t offset) {
    return (uint32_t(segment) << 4) + offset;
}

// ---- BIOS services ---------------------------------------------------------------------------
struct CursorInfo {
    uint8_t row, column;
};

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

// The services, declared from their list.
#define PC_SERVICE(type, name, parameters, arguments, machine_side) type name parameters;
#define PC_SERVICE_NORETURN(name, parameters, arguments, machine_side) \
    [[noreturn]] void name parameters;
#include "platform/program/services.h"
#undef PC_SERVICE
#undef PC_SERVICE_NORETURN

}  // namespace pc
