// Starting the chosen player, and what happens when it cannot start: the show goes on
// without music, paced by the fallback timer as for the no-sound answer, and the machine's
// message port tells the person at the host why.
#include <cstdio>

#include "launcher/launcher.h"

namespace launcher {

namespace {

constexpr uint16_t MESSAGE_PORT = 0xE9;

void tell_machine(const char* text) {
    for (const char* c = text; *c; ++c) pc::out8(MESSAGE_PORT, uint8_t(*c));
    pc::out8(MESSAGE_PORT, '\n');
}

const char* dos_error_text(uint16_t error) {
    switch (error) {
        case pc::DOS_ERROR_PATH_NOT_FOUND:
            return "path not found";
        case pc::DOS_ERROR_TOO_MANY_FILES:
            return "too many open files";
        case pc::DOS_ERROR_ACCESS_DENIED:
            return "access denied";
        default:
            return "DOS error";
    }
}

// Why the music could not start, in words, from the first step that failed.
void explain(const ModuleWrite& written, bool loaded, const LauncherState& state, char* text,
             size_t size) {
    const char* name = state.block.module_name;
    if (!written.created)
        std::snprintf(text, size, "the module file %s could not be created (%s, error %u)", name,
                      dos_error_text(written.error), unsigned(written.error));
    else if (!written.whole)
        std::snprintf(text, size, "the module file %s could not be written whole (disk full)",
                      name);
    else if (!loaded)
        std::snprintf(text, size, "the player could not load the module file %s", name);
    else if (state.use_gus)
        std::snprintf(text, size, "the UltraSound player did not start");
    else
        std::snprintf(text, size, "no Sound Blaster answered at port %Xh",
                      unsigned(state.block.config.port_base));
}

}  // namespace

bool start_music(LauncherState& state, const PlayerEntryTable& player, const ModuleWrite& written) {
    player.player_init(PLAYER_INIT_GUARD, &state.block.config);
    bool loaded = player.player_load(state.block.module_name);
    // A player started without its module would run its timer on nothing.
    bool started = loaded && player.player_start();
    if (started) return true;
    player.player_release();
    char reason[120];
    explain(written, loaded, state, reason, sizeof reason);
    char text[200];
    std::snprintf(text, sizeof text, "the music could not start: %s; the show goes on silently",
                  reason);
    tell_machine(text);
    return false;
}

}  // namespace launcher
