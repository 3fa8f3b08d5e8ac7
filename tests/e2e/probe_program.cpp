// A small program file that stands in for vexora: it writes what it finds on the machine
// into "probe.txt" so that tests can see what the launcher handed to its child.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program/program.h"

namespace {

int runs = 0;  // statics start fresh with every load

std::string command_tail() {
    const uint8_t* psp = pc::physical(pc::physical_address(pc::dos_get_psp(), 0));
    return std::string(reinterpret_cast<const char*>(psp + 0x81), psp[0x80]);
}

uint16_t word_at(uint16_t segment, uint16_t offset) {
    const uint8_t* p = pc::physical(pc::physical_address(segment, offset));
    return uint16_t(p[0] | p[1] << 8);
}

void finish(uint8_t code) {
    pc::dos_terminate(code);
}

void probe_main() {
    ++runs;
    // A program that faults after making a file, for the host's handling of both.
    if (command_tail().find("fault") != std::string::npos) {
        pc::dos_create("probe.tmp");
        std::raise(command_tail().find("fault=bus") != std::string::npos ? SIGBUS : SIGSEGV);
    }
    uint16_t psp = pc::dos_get_psp();
    // About one virtual second of polls: how often the clock moves, and the time of day.
    uint32_t tod_before = pc::bios_data_read32(0x6C);
    uint32_t last = pc::bios_data_read32(0xF0), steps = 0;
    for (int i = 0; i < 500000; ++i) {
        uint32_t now = pc::bios_data_read32(0xF0);
        if (now != last) ++steps;
        last = now;
    }
    uint32_t tod_after = pc::bios_data_read32(0x6C);
    char text[512];
    int n = std::snprintf(text, sizeof text,
                          "tail=[%s]\nruns=%d\nsteps_per_half_second=%u\ntime_of_day_moved=%u\n"
                          "keyboard_masked=%d\nparent=%u\npsp=%u\nenvironment=%u\n",
                          command_tail().c_str(), runs, steps, tod_after - tod_before,
                          (pc::in8(0x21) & 2) ? 1 : 0, word_at(psp, 0x16), psp, word_at(psp, 0x2C));
    pc::DosResult file = pc::dos_create("probe.txt");
    pc::dos_write(uint16_t(file.value), text, uint16_t(n));
    pc::dos_close(uint16_t(file.value));
    if (command_tail().find("exit7") != std::string::npos) finish(7);
}

}  // namespace

PC_PROGRAM(probe_main, 4096)
