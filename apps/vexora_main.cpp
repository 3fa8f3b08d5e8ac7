// The host executable: the virtual PC with the launcher program and both music players.
#include "host/native/run_host.h"
#include "launcher/launcher.h"

int main(int argc, char** argv) {
    pc::HostProgram program{"launcher", SHOW_VERSION, launcher::launcher_main};
    program.command = "vexora";
    program.program_file = "vexora.dat";
    program.title = SHOW_TITLE;
    program.artist = SHOW_ARTIST;
    program.year = SHOW_YEAR;
    // The menu's answers, which the show's own words do not give away (\xFA: a middle dot).
    program.hint_trigger = "Select your sound-machine";
    program.hint =
        "2 2 5 1 Sound Blaster Pro \xFA 1 2 5 1 Sound Blaster \xFA 3 4 5 1 UltraSound \xFA "
        "4 no sound";
    program.summary =
        "a 64k intro of the 1990s PC demo kind, with music, on a virtual PC of its own";
    return pc::run_host(argc, argv, program);
}
