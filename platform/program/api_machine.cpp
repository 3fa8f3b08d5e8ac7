// The pc:: services of a program linked into the host executable: straight calls into the
// current machine, each made from its entry in the list. platform_api() hands the same
// functions to loaded program files.
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"
#include "platform/program/program.h"

namespace pc {

#define PC_SERVICE(type, name, parameters, arguments, machine_side) \
    type name parameters {                                          \
        Machine& machine = Machine::current();                      \
        return machine_side;                                        \
    }
#define PC_SERVICE_NORETURN(name, parameters, arguments, machine_side) \
    void name parameters {                                             \
        Machine& machine = Machine::current();                         \
        machine_side;                                                  \
    }
#include "platform/program/services.h"
#undef PC_SERVICE
#undef PC_SERVICE_NORETURN

const PlatformApi& platform_api() {
    static const PlatformApi api = {
        PLATFORM_API_VERSION,
#define PC_SERVICE(type, name, parameters, arguments, machine_side) name,
#include "platform/program/services.h"
#undef PC_SERVICE
    };
    return api;
}

}  // namespace pc
