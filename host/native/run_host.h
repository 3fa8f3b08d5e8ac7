// The native host's runs: run_host is the one entry every native executable's main() calls;
// run_session runs one program, powering the machine on again for each seek back.
#pragma once

#include "host/core/machine_settings.h"
#include "host/native/host.h"

namespace pc {

// A program built into a host executable.
struct HostProgram {
    const char* name;     // the program's DOS name
    const char* version;  // for --version
    void (*entry)();
    // The executable's own name, for its messages, --help and the window title (default: the
    // DOS name), and the one line on what it is that opens --help.
    const char* command = nullptr;
    const char* summary = nullptr;
    // The file the program runs from its drive, installed with the host (host_file); a run
    // without --drive gets a private drive holding a copy of it.
    const char* program_file = nullptr;
    // What recordings are tagged with: the show's title, its makers and its year.
    const char* title = nullptr;
    const char* artist = nullptr;
    const char* year = nullptr;
    // The window's overlay shows `hint` once when the program first prints `hint_trigger`
    // (a menu, and the answers that matter), unless keys were typed ahead.
    const char* hint_trigger = nullptr;
    const char* hint = nullptr;

    const char* shown_name() const { return command ? command : name; }
};

// Parses the options, builds the machine and the host's devices, runs the program and
// returns the exit status.
int run_host(int argc, char** argv, const HostProgram& program);

// Runs the program on a fresh machine for each seek back, until it ends or the run is
// stopped, and returns its exit status. `first` is the plan of the first run (--start-at,
// --pause-at). run_host calls it; tests call it with a window of their own.
int run_session(const MachineSettings& settings, const HostOptions& options, HostDevices devices,
                const HostProgram& program, ReplayPlan first);

}  // namespace pc
