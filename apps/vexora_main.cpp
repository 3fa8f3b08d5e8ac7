// The host executable: the virtual PC with the launcher program and both music players.
#include "launcher/launcher.h"
#include "host/native/host.h"

int main(int argc, char** argv) {
    return pc::run_host(argc, argv,
                        {"launcher", SHOW_VERSION, launcher::launcher_main, SHOW_TITLE,
                         SHOW_ARTIST, SHOW_YEAR});
}
