// The one list of the pc:: services, in the order of the call table (PlatformApi). Each entry
// is written once here, and everything that must agree on it is made from it:
//   pc.h                the declarations a program calls
//   program.h           PlatformApi, the table DOS hands to a loaded program file
//   api_machine.cpp     the machine side: each service as a call into the current machine
//   program_shim.cpp    the program file's side: each service as a call through the table
//
// This file is included several times and has no include guard. The includer defines
//   PC_SERVICE(type, name, parameters, arguments, machine_side)
// and may define PC_SERVICE_NORETURN(name, parameters, arguments, machine_side) for a
// service that never returns (else it is a PC_SERVICE of type void). `machine_side` is the
// expression that serves the call on `machine`, the current Machine; only api_machine.cpp
// expands it. A new service is one line here and the machine's function it names.
//
// The types the entries use (PollResult, FarPtr, CursorInfo, DosResult, ExecParamBlock) are
// pc.h's. Every port access and every BIOS-data access costs one bus slice of virtual time;
// pending interrupts are taken right after it.

#ifndef PC_SERVICE_NORETURN
#define PC_SERVICE_NORETURN(name, parameters, arguments, machine_side) \
    PC_SERVICE(void, name, parameters, arguments, machine_side)
#define PC_SERVICE_NORETURN_IS_PLAIN
#endif

// ---- I/O ports -------------------------------------------------------------------------------
PC_SERVICE(uint8_t, in8, (uint16_t port), (port), machine.in8(port))
PC_SERVICE(uint16_t, in16, (uint16_t port), (port), machine.in16(port))
PC_SERVICE(void, out8, (uint16_t port, uint8_t value), (port, value), machine.out8(port, value))
PC_SERVICE(void, out16, (uint16_t port, uint16_t value), (port, value), machine.out16(port, value))

// ---- CPU interrupt flag ------------------------------------------------------------------------
PC_SERVICE(void, cli, (), (), machine.cli())
// Pending interrupts are taken at once.
PC_SERVICE(void, sti, (), (), machine.sti())
PC_SERVICE(bool, interrupts_enabled, (), (), machine.interrupt_flag())

// ---- interrupt vectors -------------------------------------------------------------------------
// Gives a routine of the program a far address that can be put into the vector table. The same
// routine always gets the same address.
PC_SERVICE(FarPtr, far_address, (InterruptHandler handler), (handler), machine.far_address(handler))
PC_SERVICE(FarPtr, get_vector, (uint8_t number), (number), machine.get_vector(number))
PC_SERVICE(void, set_vector, (uint8_t number, FarPtr address), (number, address),
           machine.set_vector(number, address))
// Passes the interrupt being served on to a previous handler, which ends the interrupt itself
// (a far jump on the PC). Returns when that handler has returned.
PC_SERVICE(void, chain_interrupt, (FarPtr previous), (previous), machine.call_far(previous))

// ---- memory ------------------------------------------------------------------------------------
// Host pointer to a physical address of the 1 MiB. DMA and the video window live there.
PC_SERVICE(uint8_t*, physical, (uint32_t address), (address), machine.physical(address))
// The BIOS data area at 0040:0000. These accessors cost a bus slice each.
PC_SERVICE(uint8_t, bios_data_read8, (uint16_t offset), (offset), machine.bios_data_read8(offset))
PC_SERVICE(uint16_t, bios_data_read16, (uint16_t offset), (offset),
           machine.bios_data_read16(offset))
PC_SERVICE(uint32_t, bios_data_read32, (uint16_t offset), (offset),
           machine.bios_data_read32(offset))
PC_SERVICE(void, bios_data_write8, (uint16_t offset, uint8_t value), (offset, value),
           machine.bios_data_write8(offset, value))
PC_SERVICE(void, bios_data_write16, (uint16_t offset, uint16_t value), (offset, value),
           machine.bios_data_write16(offset, value))
PC_SERVICE(void, bios_data_write32, (uint16_t offset, uint32_t value), (offset, value),
           machine.bios_data_write32(offset, value))

// ---- BIOS services -----------------------------------------------------------------------------
// INT 10h AH=00h: 03h text 80x25, 13h 320x200x256.
PC_SERVICE(void, bios_set_video_mode, (uint8_t mode), (mode), machine.bios().set_video_mode(mode))
// INT 10h AH=03h, page 0.
PC_SERVICE(CursorInfo, bios_get_cursor, (), (), machine.bios().cursor())
// INT 10h AH=13h: write a string at a position on page 0 with one attribute, cursor moved.
PC_SERVICE(void, bios_write_string,
           (const char* text, uint16_t length, uint8_t row, uint8_t column, uint8_t attribute),
           (text, length, row, column, attribute),
           machine.bios().write_string(text, length, row, column, attribute))
// INT 16h AH=00h: waits for a key and takes it out of the buffer. Scan code << 8 | character.
PC_SERVICE(uint16_t, bios_wait_key, (), (), machine.bios().wait_key())

// ---- DOS services (INT 21h) --------------------------------------------------------------------
// ok is the inverse of the carry flag; on failure error holds the DOS error code. Names are
// plain names in the DOS current directory: a drive, a path separator or ".." is refused with
// DOS_ERROR_PATH_NOT_FOUND and never followed.
// 09h, up to "$".
PC_SERVICE(void, dos_print, (const char* text), (text), machine.dos().print(text))
// 3Ch, normal attributes.
PC_SERVICE(DosResult, dos_create, (const char* name), (name), machine.dos().create(name))
// 3Dh.
PC_SERVICE(DosResult, dos_open, (const char* name, uint8_t access), (name, access),
           machine.dos().open(name, access))
// 3Eh.
PC_SERVICE(DosResult, dos_close, (uint16_t handle), (handle), machine.dos().close(handle))
// 3Fh, value = bytes read.
PC_SERVICE(DosResult, dos_read, (uint16_t handle, void* buffer, uint16_t count),
           (handle, buffer, count), machine.dos().read(handle, buffer, count))
// 40h.
PC_SERVICE(DosResult, dos_write, (uint16_t handle, const void* buffer, uint16_t count),
           (handle, buffer, count), machine.dos().write(handle, buffer, count))
// 41h.
PC_SERVICE(DosResult, dos_delete, (const char* name), (name), machine.dos().remove(name))
// 42h, value = position.
PC_SERVICE(DosResult, dos_seek, (uint16_t handle, uint8_t origin, int32_t offset),
           (handle, origin, offset), machine.dos().seek(handle, origin, offset))
// 48h: value = segment of the new block; on failure value = largest free block (paragraphs).
PC_SERVICE(DosResult, dos_allocate, (uint16_t paragraphs), (paragraphs),
           machine.dos().allocate(paragraphs))
// 49h.
PC_SERVICE(DosResult, dos_free, (uint16_t segment), (segment), machine.dos().free(segment))
// 4Ah, value as for 48h.
PC_SERVICE(DosResult, dos_resize, (uint16_t segment, uint16_t paragraphs), (segment, paragraphs),
           machine.dos().resize(segment, paragraphs))
// 4Bh/00h: runs the program file and returns when it has terminated. A missing or foreign
// file fails at once.
PC_SERVICE(DosResult, dos_exec, (const char* name, const ExecParamBlock& block), (name, block),
           machine.dos().exec(name, block))
// 4Ch: ends the running program from wherever it is called.
PC_SERVICE_NORETURN(dos_terminate, (uint8_t exit_code), (exit_code),
                    machine.dos().terminate(exit_code))
// 62h.
PC_SERVICE(uint16_t, dos_get_psp, (), (), machine.dos().current_psp())
// 50h.
PC_SERVICE(void, dos_set_psp, (uint16_t segment), (segment), machine.dos().set_current_psp(segment))

// ---- busy-waits ------------------------------------------------------------------------------
// Reads `port` again and again while (value & mask) == while_equal, at most max_polls times
// (at least once): exactly the reads of the loop `do value = in8(port); while (...)`, at the
// same virtual times, with interrupts taken between them. A stretch of reads that cannot see
// a change (the device promises its value, no event comes) may be answered at once; the
// count tells a loop that counts its passes how many there were.
PC_SERVICE(PollResult, poll_port8,
           (uint16_t port, uint8_t mask, uint8_t while_equal, uint32_t max_polls),
           (port, mask, while_equal, max_polls),
           machine.poll_port8(port, mask, while_equal, max_polls))
// The same for a 32-bit word of the BIOS data area, read while it equals while_equal.
PC_SERVICE(PollResult, poll_bios_data32,
           (uint16_t offset, uint32_t while_equal, uint32_t max_polls),
           (offset, while_equal, max_polls),
           machine.poll_bios_data32(offset, while_equal, max_polls))
// Reads a 16-bit count from `port` as two reads, low byte then high, again and again until it
// has gone down by at least `distance` from `from` (uint16_t(from - count) >= distance, which
// holds across the counter's reload), at most max_pairs times (at least once): exactly the
// reads of the loop `do count = in8(port) | in8(port) << 8; while (...)`. The timer's count is
// known from the time alone until the next event, so such a stretch may be answered at once;
// `polls` counts the pairs.
PC_SERVICE(PollResult, poll_count_down,
           (uint16_t port, uint16_t from, uint16_t distance, uint32_t max_pairs),
           (port, from, distance, max_pairs),
           machine.poll_count_down(port, from, distance, max_pairs))

#ifdef PC_SERVICE_NORETURN_IS_PLAIN
#undef PC_SERVICE_NORETURN
#undef PC_SERVICE_NORETURN_IS_PLAIN
#endif
