#include "launcher/launcher.h"

#include "common/pc_access.h"
#include "common/pc_equates.h"
#include "launcher/texts.h"

namespace launcher {

namespace {

constexpr uint16_t COMMAND_TAIL_OFFSET = 0x80;
constexpr uint16_t FCB1_OFFSET = 0x5C;
constexpr uint16_t FCB2_OFFSET = 0x6C;
const char PROGRAM_NAME[] = "vexora.dat";

// A file that cannot be created is skipped: nothing is written, nothing is left to delete,
// and vexora meets the missing file as its own rules say.
ModuleWrite write_file(const CarriedFile& file) {
    pc::DosResult created = pc::dos_create(file.name);
    if (!created.ok) return ModuleWrite{false, false, created.error};
    uint16_t handle = uint16_t(created.value);
    pc::DosResult written = pc::dos_write(handle, file.bytes, file.size_bytes);
    pc::dos_close(handle);
    return ModuleWrite{true, written.ok && written.value == file.size_bytes, 0};
}

void set_keyboard_masked(bool masked) {
    common::set_irq_masked(common::IRQ_KEYBOARD, masked);
}

// Codes struck during the show may still wait in the keyboard controller; they are read away
// before the line opens, so that the BIOS does not collect them. The controller hands over
// its next code only a while after a read, so this stops at the first empty status; the
// count only guards against a controller that never says empty (its queue is 16 codes).
void discard_waiting_keys() {
    constexpr int CONTROLLER_QUEUE_CODES = 16;
    constexpr uint16_t KEYBOARD_DATA = 0x60, KEYBOARD_STATUS = 0x64;
    for (int i = 0; i < CONTROLLER_QUEUE_CODES && (pc::in8(KEYBOARD_STATUS) & 0x01); ++i)
        pc::in8(KEYBOARD_DATA);
}

void run_vexora(const LauncherState& state) {
    uint16_t psp = state.saved_psp;
    pc::ExecParamBlock block{0, COMMAND_TAIL_OFFSET, psp, FCB1_OFFSET, psp, FCB2_OFFSET, psp};
    // The service need not keep our stack position; in this machine the call returns with
    // the caller's frame intact, so there is nothing to restore.
    pc::dos_exec(PROGRAM_NAME, block);
}

}  // namespace

void run_launcher(LauncherState& state) {
    pc::bios_set_video_mode(0x03);
    state.saved_psp = pc::dos_get_psp();
    for (int i = 0; i < PICTURE_FILE_COUNT; ++i) write_file(picture_files()[i]);
    sound_menu(state);
    set_keyboard_masked(true);
    pc::dos_resize(state.saved_psp, MEMORY_KEEP_PARAGRAPHS);

    const PlayerEntryTable* player = state.sound_enabled ? player_for(state) : nullptr;
    if (player) {
        ModuleWrite written = write_file(module_file());
        if (!start_music(state, *player, written)) player = nullptr;
        pc::dos_delete(state.block.module_name);
    }
    bool fallback = !player;
    if (fallback) install_fallback_timer(state);

    run_vexora(state);

    if (fallback) {
        remove_fallback_timer(state);
    } else {
        player->player_stop();
        player->player_release();
    }
    discard_waiting_keys();
    set_keyboard_masked(false);
    pc::dos_set_psp(state.saved_psp);
    for (int i = 0; i < PICTURE_FILE_COUNT; ++i) pc::dos_delete(picture_files()[i].name);
    pc::dos_terminate(0);
}

void launcher_main() {
    static LauncherState state;
    state = LauncherState{};
    load_player_images();
    reset_fallback_timer();
    run_launcher(state);
}

}  // namespace launcher
