// The pc:: services of a loaded program file: every call goes through the table that DOS
// load-and-execute handed to the program's entry, each made from its entry in the list.
#include "platform/program/program.h"

namespace pc {

const PlatformApi* program_api = nullptr;

#define PC_SERVICE(type, name, parameters, arguments, machine_side) \
    type name parameters {                                          \
        return program_api->name arguments;                         \
    }
#define PC_SERVICE_NORETURN(name, parameters, arguments, machine_side) \
    void name parameters {                                             \
        program_api->name arguments;                                   \
        __builtin_unreachable();                                       \
    }
#include "platform/program/services.h"
#undef PC_SERVICE
#undef PC_SERVICE_NORETURN

}  // namespace pc
