// The native host's runs: run_host is the one entry every native executable's main() calls;
// run_session runs one program, powering the machine on again for each seek back.
#pragma once

#include "host/core/machine_settings.h"
#include "host/native/host.h"

namespace pc {

// A program built into a host executable.
struct HostProgram {
    const char* name;     // the program's DOS name, also the window title
    const char* version;  // for --version
    void (*entry)();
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
