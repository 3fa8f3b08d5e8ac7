// The host executable: the virtual PC with the launcher program and both music players.
#include "apps/menu_hint.h"
#include "host/native/run_host.h"
#include "launcher/launcher.h"

int main(int argc, char** argv) {
    pc::HostProgram program{"launcher", SHOW_VERSION, launcher::launcher_main};
    program.command = "vexora";
    program.program_file = "vexora.dat";
    program.title = SHOW_TITLE;
    program.artist = SHOW_ARTIST;
    program.year = SHOW_YEAR;
    program.hint_trigger = apps::MENU_QUESTION;
    program.hint = apps::MENU_ANSWERS;
    program.summary =
        "a 64k intro of the 1990s PC demo kind, with music, on a virtual PC of its own";
    return pc::run_host(argc, argv, program);
}
