// The host executable: the virtual PC with the launcher program and both music players.
#include "launcher/launcher.h"

#if defined(LAUNCHER_HAS_HOST)
#include "platform/host/host.h"

int main(int argc, char** argv) {
    return pc::run_host(argc, argv, {"launcher", SHOW_VERSION, launcher::launcher_main});
}
#else
#include <cstdio>
#include <exception>

#include "platform/bios.h"
#include "platform/machine.h"

// Without the host layer: a headless run in the current directory.
int main() {
    pc::Machine machine;
    try {
        return machine.run_program("launcher", "", launcher::launcher_main);
    } catch (const pc::InputExhausted&) {
        std::fprintf(stderr, "launcher: the program waits for a key and none can come\n");
        return 3;
    }
}
#endif
