#include "tools/modtool/render_gus.h"

#include <algorithm>

#include "common/player_contract.h"
#include "platform/machine/machine.h"
#include "platform/program/run_on_pc.h"
#include "tools/modtool/loaded_module.h"
#include "ultrasound/gus_entries.h"
#include "ultrasound/gus_player.h"

namespace ultrasound {

namespace {

namespace fs = std::filesystem;
using mixer::RenderOptions;
using mixer::RenderResult;

// Tells when the song has come round: it ended, or a row tick read a row of an order position
// it has played before (a wrap to the restart position or a jump back), or went back within
// its position (a jump to itself; this player has no pattern loop). Looked at between
// interrupts, only once a row tick has read a row (row below 64), as order_position then
// holds the position playing + 1.
class SongEndWatch {
  public:
    explicit SongEndWatch(const GusSong& song) : song_(song) {}

    bool come_round() {
        if (song_.song_end != 0) return true;
        if (song_.row >= ROWS_PER_PATTERN) return false;
        const uint8_t position = uint8_t(song_.order_position);
        bool round = false;
        if (position != last_position_) {
            round = visited_[position & (ORDER_COUNT - 1)];
            visited_[position & (ORDER_COUNT - 1)] = true;
        } else {
            round = song_.row < last_row_;
        }
        last_position_ = position;
        last_row_ = song_.row;
        if (round) {
            std::fill(std::begin(visited_), std::end(visited_), false);
            visited_[position & (ORDER_COUNT - 1)] = true;
        }
        return round;
    }

  private:
    const GusSong& song_;
    bool visited_[ORDER_COUNT] = {};
    uint8_t last_position_ = 0xFF;
    uint16_t last_row_ = 0;
};

// Moves virtual time on until `seconds` have passed or, without a length, until the song has
// come round. Each step ends at the next event at the latest (the 1,024 Hz timer interrupt
// among them), so no row tick goes by unseen; the row that comes round is cut before the
// interrupt that would write its notes to the voices.
// Returns the times the song came round other than by ending.
uint32_t play(pc::Machine& machine, const RenderOptions& options) {
    const pc::VirtualTime start = machine.now();
    const pc::VirtualTime end =
        start + pc::from_seconds(options.seconds.value_or(mixer::RENDER_SECONDS_MAX));
    SongEndWatch watch(gus_player.song);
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

    gus_player = GusPlayer{};
    pc::run_as_program(machine, [&]() -> int {
        launcher::SoundConfig config;
        config.port_base = RENDER_CARD_PORT;
        config.dma_channel = RENDER_CARD_DMA;
        config.card_type = launcher::CARD_GUS;
        player_init(launcher::PLAYER_INIT_GUARD, &config);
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
    std::string wav_error;
    if (!wav.finish(wav_error) && result.ok) {
        result.ok = false;
        result.problem = options.wav + ": write failed";
    }
    return result;
}

}  // namespace ultrasound
