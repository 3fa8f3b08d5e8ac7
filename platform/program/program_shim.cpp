// The pc:: services of a loaded program file: every call goes through the table that DOS
// load-and-execute handed to the program's entry.
#include "platform/program/program.h"

namespace pc {

const PlatformApi* program_api = nullptr;

namespace {
const PlatformApi& api() {
    return *program_api;
}
}  // namespace

uint8_t in8(uint16_t port) {
    return api().in8(port);
}
uint16_t in16(uint16_t port) {
    return api().in16(port);
}
void out8(uint16_t port, uint8_t value) {
    api().out8(port, value);
}
void out16(uint16_t port, uint16_t value) {
    api().out16(port, value);
}
void cli() {
    api().cli();
}
void sti() {
    api().sti();
}
bool interrupts_enabled() {
    return api().interrupts_enabled();
}
FarPtr far_address(InterruptHandler handler) {
    return api().far_address(handler);
}
FarPtr get_vector(uint8_t number) {
    return api().get_vector(number);
}
void set_vector(uint8_t number, FarPtr address) {
    api().set_vector(number, address);
}
void chain_interrupt(FarPtr previous) {
    api().chain_interrupt(previous);
}
uint8_t* physical(uint32_t address) {
    return api().physical(address);
}
PollResult poll_port8(uint16_t port, uint8_t mask, uint8_t while_equal, uint32_t max_polls) {
    return api().poll_port8(port, mask, while_equal, max_polls);
}
PollResult poll_bios_data32(uint16_t offset, uint32_t while_equal, uint32_t max_polls) {
    return api().poll_bios_data32(offset, while_equal, max_polls);
}
PollResult poll_count_down(uint16_t port, uint16_t from, uint16_t distance, uint32_t max_pairs) {
    return api().poll_count_down(port, from, distance, max_pairs);
}
uint8_t bios_data_read8(uint16_t offset) {
    return api().bios_data_read8(offset);
}
uint16_t bios_data_read16(uint16_t offset) {
    return api().bios_data_read16(offset);
}
uint32_t bios_data_read32(uint16_t offset) {
    return api().bios_data_read32(offset);
}
void bios_data_write8(uint16_t offset, uint8_t value) {
    api().bios_data_write8(offset, value);
}
void bios_data_write16(uint16_t offset, uint16_t value) {
    api().bios_data_write16(offset, value);
}
void bios_data_write32(uint16_t offset, uint32_t value) {
    api().bios_data_write32(offset, value);
}
void bios_set_video_mode(uint8_t mode) {
    api().bios_set_video_mode(mode);
}
CursorInfo bios_get_cursor() {
    return api().bios_get_cursor();
}
void bios_write_string(const char* text, uint16_t length, uint8_t row, uint8_t column,
                       uint8_t attribute) {
    api().bios_write_string(text, length, row, column, attribute);
}
uint16_t bios_wait_key() {
    return api().bios_wait_key();
}
void dos_print(const char* text) {
    api().dos_print(text);
}
DosResult dos_create(const char* name) {
    return api().dos_create(name);
}
DosResult dos_open(const char* name, uint8_t access) {
    return api().dos_open(name, access);
}
DosResult dos_close(uint16_t handle) {
    return api().dos_close(handle);
}
DosResult dos_read(uint16_t handle, void* buffer, uint16_t count) {
    return api().dos_read(handle, buffer, count);
}
DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    return api().dos_write(handle, buffer, count);
}
DosResult dos_delete(const char* name) {
    return api().dos_delete(name);
}
DosResult dos_seek(uint16_t handle, uint8_t origin, int32_t offset) {
    return api().dos_seek(handle, origin, offset);
}
DosResult dos_allocate(uint16_t paragraphs) {
    return api().dos_allocate(paragraphs);
}
DosResult dos_free(uint16_t segment) {
    return api().dos_free(segment);
}
DosResult dos_resize(uint16_t segment, uint16_t paragraphs) {
    return api().dos_resize(segment, paragraphs);
}
DosResult dos_exec(const char* name, const ExecParamBlock& block) {
    return api().dos_exec(name, block);
}
void dos_terminate(uint8_t exit_code) {
    api().dos_terminate(exit_code);
    __builtin_unreachable();
}
uint16_t dos_get_psp() {
    return api().dos_get_psp();
}
void dos_set_psp(uint16_t segment) {
    api().dos_set_psp(segment);
}

}  // namespace pc
