// The program-file format of this machine. A program file is a shared object that exports one
// ProgramHeader under the name PROGRAM_HEADER_SYMBOL. DOS load-and-execute checks the magic and
// the interface version, reserves the image's memory, builds the child's PSP and calls entry()
// with the table of the machine's services; the program's pc:: calls go through that table.
#pragma once

#include <cstdint>

#include "platform/program/pc.h"

namespace pc {

inline constexpr uint32_t PROGRAM_MAGIC = 0x4D5A5856;  // "VXZM"
inline constexpr uint32_t PLATFORM_API_VERSION = 3;
inline constexpr const char* PROGRAM_HEADER_SYMBOL = "pc_program_header";

struct PlatformApi {
    uint32_t version;
    uint8_t (*in8)(uint16_t);
    uint16_t (*in16)(uint16_t);
    void (*out8)(uint16_t, uint8_t);
    void (*out16)(uint16_t, uint16_t);
    void (*cli)();
    void (*sti)();
    bool (*interrupts_enabled)();
    FarPtr (*far_address)(InterruptHandler);
    FarPtr (*get_vector)(uint8_t);
    void (*set_vector)(uint8_t, FarPtr);
    void (*chain_interrupt)(FarPtr);
    uint8_t* (*physical)(uint32_t);
    uint8_t (*bios_data_read8)(uint16_t);
    uint16_t (*bios_data_read16)(uint16_t);
    uint32_t (*bios_data_read32)(uint16_t);
    void (*bios_data_write8)(uint16_t, uint8_t);
    void (*bios_data_write16)(uint16_t, uint16_t);
    void (*bios_data_write32)(uint16_t, uint32_t);
    void (*bios_set_video_mode)(uint8_t);
    CursorInfo (*bios_get_cursor)();
    void (*bios_write_string)(const char*, uint16_t, uint8_t, uint8_t, uint8_t);
    uint16_t (*bios_wait_key)();
    void (*dos_print)(const char*);
    DosResult (*dos_create)(const char*);
    DosResult (*dos_open)(const char*, uint8_t);
    DosResult (*dos_close)(uint16_t);
    DosResult (*dos_read)(uint16_t, void*, uint16_t);
    DosResult (*dos_write)(uint16_t, const void*, uint16_t);
    DosResult (*dos_delete)(const char*);
    DosResult (*dos_seek)(uint16_t, uint8_t, int32_t);
    DosResult (*dos_allocate)(uint16_t);
    DosResult (*dos_free)(uint16_t);
    DosResult (*dos_resize)(uint16_t, uint16_t);
    DosResult (*dos_exec)(const char*, const ExecParamBlock&);
    void (*dos_terminate)(uint8_t);  // does not return
    uint16_t (*dos_get_psp)();
    void (*dos_set_psp)(uint16_t);
    PollResult (*poll_port8)(uint16_t, uint8_t, uint8_t, uint32_t);
    PollResult (*poll_bios_data32)(uint16_t, uint32_t, uint32_t);
    PollResult (*poll_count_down)(uint16_t, uint16_t, uint16_t, uint32_t);
};

struct ProgramHeader {
    uint32_t magic;
    uint32_t api_version;
    uint32_t image_bytes;  // memory the image occupies once loaded (DOS reserves it)
    void (*entry)(const PlatformApi* api);
};

// The table of the machine's services for a program that runs on the current machine.
const PlatformApi& platform_api();

// Set by a program file's entry before anything else; its pc:: calls go through it.
extern const PlatformApi* program_api;

}  // namespace pc

// Defines the header of a program file whose main routine is `main_function`.
#define PC_PROGRAM(main_function, image_size_bytes)                                           \
    extern "C" {                                                                              \
    static void pc_program_entry(const pc::PlatformApi* api) {                                \
        pc::program_api = api;                                                                \
        main_function();                                                                      \
    }                                                                                         \
    __attribute__((visibility("default"))) extern const pc::ProgramHeader pc_program_header;  \
    const pc::ProgramHeader pc_program_header = {pc::PROGRAM_MAGIC, pc::PLATFORM_API_VERSION, \
                                                 image_size_bytes, pc_program_entry};         \
    }

namespace pc {}  // namespace pc
