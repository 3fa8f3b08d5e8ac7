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

// One function per service, in the order of their list.
struct PlatformApi {
    uint32_t version;
#define PC_SERVICE(type, name, parameters, arguments, machine_side) type(*name) parameters;
#include "platform/program/services.h"
#undef PC_SERVICE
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
