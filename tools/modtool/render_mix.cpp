#include "tools/modtool/render_mix.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>

#include "common/player_contract.h"
#include "mixer/mix_player.h"
#include "mixer/player_state.h"
#include "host/core/sound/wav.h"
#include "mixer/loader.h"
#include "mixer/playback.h"
#include "mixer/tempo.h"
#include "platform/machine/machine.h"
#include "platform/program/run_on_pc.h"
#include "platform/sound/sound_blaster/sound_blaster.h"
#include "tools/modtool/loaded_module.h"
#include "tools/modtool/mod_check.h"
#include "tools/modtool/song_end.h"

namespace mixer {

namespace {

namespace fs = std::filesystem;

// The card's resources on the rendering machine, and the same in the player's settings.
constexpr uint16_t CARD_PORT = 0x220;
constexpr uint8_t CARD_IRQ = 5;
constexpr uint8_t CARD_DMA = 1;
constexpr const char* MODULE_NAME = StagedDrive::MODULE_NAME;

bool parse_number(const std::string& text, unsigned& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Moves virtual time on until `seconds` have passed, or, without a length, until the song has
// come round and the card has played what was mixed before it. Every step is at most about
// a millisecond (the timer interrupt), so no tick goes by unseen.
// Returns the times the song came round other than by ending.
uint32_t play(pc::Machine& machine, const RenderOptions& options) {
    const mixer::Playback& p = mixer::mix_playback;
    const pc::VirtualTime start = machine.now();
    pc::VirtualTime end = start + pc::from_seconds(options.seconds.value_or(RENDER_SECONDS_MAX));
    modtool::MixSongEndWatch watch(p);
    bool end_seen = false;
    uint32_t rounds = 0;
    while (machine.now() < end) {
        // What is looked at below changes only in the player's interrupt handlers.
        machine.idle_until_interrupt(end);
        if (end_seen) continue;
        if (options.seconds) {
            // A given length plays on; the song may come round again and again.
            end_seen = p.player_state == mixer::PLAYER_ENDED;
            if (!end_seen && watch.went_back()) ++rounds;
            continue;
        }
        if (const std::optional<double> still_sounding = watch.come_round()) {
            if (p.player_state != mixer::PLAYER_ENDED) ++rounds;
            end_seen = true;
            // The card is mix_lead behind the mixer.
            const double lead_seconds = double(mix_player.geometry.mix_lead) /
                                        (double(mix_player.mix_rate) * (mix_player.stereo + 1));
            end = std::min(end, machine.now() + pc::from_seconds(*still_sounding + lead_seconds));
        }
    }
    return rounds;
}

}  // namespace

StagedDrive::StagedDrive(const fs::path& file) {
    std::string pattern = (fs::temp_directory_path() / "render-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    std::error_code ec;
    fs::copy_file(file, directory_ / MODULE_NAME, ec);
    if (ec) {
        fs::remove_all(directory_, ec);
        directory_.clear();
    }
}

StagedDrive::~StagedDrive() {
    std::error_code ec;
    if (!directory_.empty()) fs::remove_all(directory_, ec);
}

std::optional<uint16_t> parse_dsp_version(const std::string& text) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || text.size() - dot - 1 != 2) return std::nullopt;
    unsigned major = 0, minor = 0;
    if (!parse_number(text.substr(0, dot), major) || !parse_number(text.substr(dot + 1), minor))
        return std::nullopt;
    if (major < 1 || major > 9 || minor > 99) return std::nullopt;
    return uint16_t(major << 8 | minor);
}

std::string prepare_render(const RenderOptions& options, std::optional<StagedDrive>& drive,
                           pc::WavWriter& wav) {
    std::vector<uint8_t> bytes;
    if (std::string problem = modtool::module_file_problem(options.file, bytes); !problem.empty())
        return problem;
    drive.emplace(options.file);
    if (drive->directory().empty())
        return options.file + ": cannot stage a copy for the virtual PC";
    std::string wav_error;
    if (!wav.open(options.wav, wav_error)) return options.wav + ": cannot be written";
    return {};
}

RenderResult render_module(const RenderOptions& options, pc::VirtualTime pace_interval) {
    RenderResult result;
    std::optional<StagedDrive> drive;
    pc::WavWriter wav;
    result.problem = prepare_render(options, drive, wav);
    if (!result.problem.empty()) return result;

    pc::MachineSettings settings;
    settings.drive = drive->directory();
    settings.real_time = false;
    settings.sb_dsp_version = options.dsp_version;
    settings.sb_port = CARD_PORT;
    settings.sb_irq = CARD_IRQ;
    settings.sb_dma = CARD_DMA;
    settings.gus_port = 0;  // only the Sound Blaster is played here
    pc::Machine machine(settings);
    pc::MachineScope scope(machine);
    WavSink sink(wav, pace_interval);
    machine.set_host(&sink);

    // A fresh player and module state for this machine.
    mix_player = MixPlayer{};
    mixer::mix_playback = mixer::Playback{};
    pc::run_as_program(machine, [&]() -> int {
        launcher::SoundConfig config;
        config.port_base = CARD_PORT;
        config.irq_number = CARD_IRQ;
        config.dma_channel = CARD_DMA;
        config.mix_rate = options.mix_rate;
        config.card_type = options.stereo ? launcher::CARD_SB_PRO_STEREO : launcher::CARD_SB_MONO;
        player_init(launcher::PLAYER_INIT_GUARD, &config);
        if (!player_load(MODULE_NAME)) {
            result.problem =
                options.file + ": " + mixer::load_failure_text(mixer::mix_playback.module);
        } else if (!player_start()) {
            result.problem = "the card did not answer its reset";
        } else {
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
    if (machine.sound_blaster()) result.card_bytes = machine.sound_blaster()->bytes_played();
    machine.set_host(nullptr);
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

int report_render(const RenderOptions& options, const RenderResult& r, std::ostream& out,
                  std::ostream& err) {
    if (!r.ok) {
        err << "modtool render: " << r.problem << "\n";
        return 1;
    }
    out << "rendered\t" << r.seconds << " s\n";
    if (options.gus)
        out << "card\tgus\n";
    else
        out << "card\t" << (options.stereo ? "sbpro" : "sb") << " dsp "
            << (options.dsp_version >> 8) << "." << (options.dsp_version & 0xFF) / 10
            << (options.dsp_version & 0xFF) % 10 << " at " << options.mix_rate << " Hz\n";
    out << "card_bytes\t" << r.card_bytes << "\n"
        << "song_wraps\t" << r.song_wraps << "\n"
        << "frames\t" << r.frames << " at 48000 Hz to " << options.wav << "\n";
    return 0;
}

}  // namespace mixer
