#include "tools/modtool/render_gus.h"

#include <algorithm>

#include "common/player_contract.h"
#include "platform/machine/machine.h"
#include "platform/program/run_on_pc.h"
#include "tools/modtool/loaded_module.h"
#include "tools/modtool/song_end.h"
#include "ultrasound/gus_entries.h"
#include "ultrasound/gus_player.h"

namespace ultrasound {

namespace {

namespace fs = std::filesystem;
using mixer::RenderOptions;
using mixer::RenderResult;

// Moves virtual time on until `seconds` have passed or, without a length, until the song has
// come round. Each step ends at the next event at the latest (the 1,024 Hz timer interrupt
// among them), so no row tick goes by unseen; the row that comes round is cut before the
// interrupt that would write its notes to the voices.
// Returns the times the song came round other than by ending.
uint32_t play(pc::Machine& machine, const RenderOptions& options) {
    const pc::VirtualTime start = machine.now();
    const pc::VirtualTime end =
        start + pc::from_seconds(options.seconds.value_or(mixer::RENDER_SECONDS_MAX));
    modtool::GusSongEndWatch watch(gus_player.song);
    uint32_t rounds = 0;
    while (machine.now() < end) {
        machine.idle(end - machine.now());
        if (!watch.come_round()) continue;
        if (gus_player.song.song_end != 0) break;
        ++rounds;
        if (!options.seconds) break;
    }
    return rounds;
}

}  // namespace

void init_gus_player_on_render_card() {
    gus_player = GusPlayer{};
    launcher::SoundConfig config;
    config.port_base = RENDER_CARD_PORT;
    config.dma_channel = RENDER_CARD_DMA;
    config.card_type = launcher::CARD_GUS;
    player_init(launcher::PLAYER_INIT_GUARD, &config);
}

RenderResult render_module_on_gus(const RenderOptions& options) {
    RenderResult result;
    std::optional<mixer::StagedDrive> drive;
    pc::WavWriter wav;
    result.problem = mixer::prepare_render(options, drive, wav);
    if (!result.problem.empty()) return result;

    pc::MachineSettings settings;
    settings.drive = drive->directory();
    settings.real_time = false;
    settings.sb_dsp_version = 0;  // only the UltraSound is played here
    settings.gus_port = RENDER_CARD_PORT;
    pc::Machine machine(settings);
    pc::MachineScope scope(machine);
    mixer::WavSink sink(wav);
    machine.set_host(&sink);

    pc::run_as_program(machine, [&]() -> int {
        init_gus_player_on_render_card();
        if (!player_load(mixer::StagedDrive::MODULE_NAME)) {
            result.problem = options.file + ": " + gus_load_failure_text(gus_player);
        } else {
            result.card_bytes = gus_player.upload_address;
            player_start();
            const pc::VirtualTime started = machine.now();
            result.song_wraps = play(machine, options);
            result.seconds = pc::to_seconds(machine.now() - started);
            player_stop();
            result.ok = true;
        }
        player_release();
        return 0;
    });
    machine.audio().render_to(machine.now());
    machine.set_host(nullptr);
    gus_player = GusPlayer{};
    result.frames = wav.frames_written();
    // A module that did not load leaves the output as it was, whatever was there.
    if (!result.ok) {
        wav.abandon();
        return result;
    }
    std::string wav_error;
    if (!wav.finish(wav_error) && result.ok) {
        result.ok = false;
        result.problem = options.wav + ": write failed";
    }
    return result;
}

}  // namespace ultrasound
