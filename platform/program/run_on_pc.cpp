/*
 * Runs a host callable as a program on the virtual PC, passing it and its result through
 * file-level variables because the entry takes no arguments, so runs must not nest or overlap.
 */
#include "platform/program/run_on_pc.h"

#include "platform/program/pc.h"

namespace pc {

namespace {

constexpr uint16_t PSP_PARAGRAPHS = 16;

const std::function<int()>* running_body = nullptr;
int body_result = 0;

void program_entry() {
    // Comes before the body, whose own allocations need the freed memory.
    pc::dos_resize(pc::dos_get_psp(), PSP_PARAGRAPHS);
    body_result = (*running_body)();
}

}  // namespace

int run_as_program(Machine& machine, const std::function<int()>& body) {
    running_body = &body;
    body_result = 0;
    const int code = machine.run_program("MODTOOL", "", program_entry);
    running_body = nullptr;
    // A nonzero exit code wins over the body's result.
    return code != 0 ? code : body_result;
}

int run_on_fresh_pc(const std::filesystem::path& directory, const std::function<int()>& body) {
    MachineSettings settings;
    settings.drive = directory;
    settings.real_time = false;
    Machine machine(settings);
    MachineScope scope(machine);
    return run_as_program(machine, body);
}

}  // namespace pc
