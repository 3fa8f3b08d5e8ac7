// The pc:: services of a program linked into the host executable: straight calls into the
// current machine. platform_api() hands the same functions to loaded program files.
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"
#include "platform/program/program.h"

namespace pc {

namespace {
Machine& m() {
    return Machine::current();
}
}  // namespace

uint8_t in8(uint16_t port) {
    return m().in8(port);
}
uint16_t in16(uint16_t port) {
    return m().in16(port);
}
void out8(uint16_t port, uint8_t value) {
    m().out8(port, value);
}
void out16(uint16_t port, uint16_t value) {
    m().out16(port, value);
}
void cli() {
    m().cli();
}
void sti() {
    m().sti();
}
bool interrupts_enabled() {
    return m().interrupt_flag();
}
FarPtr far_address(InterruptHandler handler) {
    return m().far_address(handler);
}
FarPtr get_vector(uint8_t number) {
    return m().get_vector(number);
}
void set_vector(uint8_t number, FarPtr address) {
    m().set_vector(number, address);
}
void chain_interrupt(FarPtr previous) {
    m().call_far(previous);
}
uint8_t* physical(uint32_t address) {
    return m().physical(address);
}
PollResult poll_port8(uint16_t port, uint8_t mask, uint8_t while_equal, uint32_t max_polls) {
    return m().poll_port8(port, mask, while_equal, max_polls);
}
PollResult poll_bios_data32(uint16_t offset, uint32_t while_equal, uint32_t max_polls) {
    return m().poll_bios_data32(offset, while_equal, max_polls);
}
PollResult poll_count_down(uint16_t port, uint16_t from, uint16_t distance, uint32_t max_pairs) {
    return m().poll_count_down(port, from, distance, max_pairs);
}
uint8_t bios_data_read8(uint16_t offset) {
    return m().bios_data_read8(offset);
}
uint16_t bios_data_read16(uint16_t offset) {
    return m().bios_data_read16(offset);
}
uint32_t bios_data_read32(uint16_t offset) {
    return m().bios_data_read32(offset);
}
void bios_data_write8(uint16_t offset, uint8_t value) {
    m().bios_data_write8(offset, value);
}
void bios_data_write16(uint16_t offset, uint16_t value) {
    m().bios_data_write16(offset, value);
}
void bios_data_write32(uint16_t offset, uint32_t value) {
    m().bios_data_write32(offset, value);
}
void bios_set_video_mode(uint8_t mode) {
    m().bios().set_video_mode(mode);
}
CursorInfo bios_get_cursor() {
    uint16_t position = m().bios_data_read16(BDA_CURSOR_POSITION);
    return CursorInfo{uint8_t(position >> 8), uint8_t(position)};
}
void bios_write_string(const char* text, uint16_t length, uint8_t row, uint8_t column,
                       uint8_t attribute) {
    m().bios().write_string(text, length, row, column, attribute);
}
uint16_t bios_wait_key() {
    return m().bios().wait_key();
}
void dos_print(const char* text) {
    m().dos().print(text);
}
DosResult dos_create(const char* name) {
    return m().dos().create(name);
}
DosResult dos_open(const char* name, uint8_t access) {
    return m().dos().open(name, access);
}
DosResult dos_close(uint16_t handle) {
    return m().dos().close(handle);
}
DosResult dos_read(uint16_t handle, void* buffer, uint16_t count) {
    return m().dos().read(handle, buffer, count);
}
DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    return m().dos().write(handle, buffer, count);
}
DosResult dos_delete(const char* name) {
    return m().dos().remove(name);
}
DosResult dos_seek(uint16_t handle, uint8_t origin, int32_t offset) {
    return m().dos().seek(handle, origin, offset);
}
DosResult dos_allocate(uint16_t paragraphs) {
    return m().dos().allocate(paragraphs);
}
DosResult dos_free(uint16_t segment) {
    return m().dos().free(segment);
}
DosResult dos_resize(uint16_t segment, uint16_t paragraphs) {
    return m().dos().resize(segment, paragraphs);
}
DosResult dos_exec(const char* name, const ExecParamBlock& block) {
    return m().dos().exec(name, block);
}
void dos_terminate(uint8_t exit_code) {
    m().dos().terminate(exit_code);
}
uint16_t dos_get_psp() {
    return m().dos().current_psp();
}
void dos_set_psp(uint16_t segment) {
    m().dos().set_current_psp(segment);
}

namespace {
void terminate_for_program(uint8_t code) {
    dos_terminate(code);
}
}  // namespace

const PlatformApi& platform_api() {
    static const PlatformApi api = {PLATFORM_API_VERSION,
                                    in8,
                                    in16,
                                    out8,
                                    out16,
                                    cli,
                                    sti,
                                    interrupts_enabled,
                                    far_address,
                                    get_vector,
                                    set_vector,
                                    chain_interrupt,
                                    physical,
                                    bios_data_read8,
                                    bios_data_read16,
                                    bios_data_read32,
                                    bios_data_write8,
                                    bios_data_write16,
                                    bios_data_write32,
                                    bios_set_video_mode,
                                    bios_get_cursor,
                                    bios_write_string,
                                    bios_wait_key,
                                    dos_print,
                                    dos_create,
                                    dos_open,
                                    dos_close,
                                    dos_read,
                                    dos_write,
                                    dos_delete,
                                    dos_seek,
                                    dos_allocate,
                                    dos_free,
                                    dos_resize,
                                    dos_exec,
                                    terminate_for_program,
                                    dos_get_psp,
                                    dos_set_psp,
                                    poll_port8,
                                    poll_bios_data32,
                                    poll_count_down};
    return api;
}

}  // namespace pc
