#include "tests/fuzz/module_runs.h"

#include <vector>

#include "mixer/software_mixer.h"
#include "mixer/loader.h"
#include "mixer/playback.h"
#include "mixer/sequencer.h"
#include "platform/program/pc.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/testing/machine_fixture.h"
#include "ultrasound/gus_player.h"

namespace fuzzing {

namespace {

constexpr const char* MODULE_NAME = "fuzz.mod";
// Ticks the mixing player plays after a successful load: a few dozen rows at speed 6, and a
// short stretch of output each, which is enough for every loop to come round.
constexpr int TICKS_PLAYED = 200;
// Timer interrupts the UltraSound player runs: about a second of song.
constexpr int INTERRUPTS_PLAYED = 1024;

// The input of the run under way, for the program entry (which takes no arguments).
std::vector<uint8_t> input;
bool loaded = false;

// A program owns all free memory when it starts; like the launcher, it gives back what it
// does not need before a player reserves the module's blocks.
void give_back_free_memory() {
    pc::dos_resize(pc::dos_get_psp(), 256);
}

bool run_on_fresh_machine(const uint8_t* data, size_t size, void (*entry)()) {
    input.assign(data, data + size);
    loaded = false;
    pc::testing::MachineFixture f;
    f.drive().write(MODULE_NAME, input);
    f.run(entry);
    return loaded;
}

void mixing_player_run() {
    mixer::Playback& p = mixer::mix_playback;
    p = mixer::Playback{};
    give_back_free_memory();
    loaded = mixer::load_module(p.module, MODULE_NAME);
    if (!loaded) {
        mixer::release_module(p.module);
        return;
    }
    std::vector<int8_t> volume_table(mixer::VOLUME_TABLE_BYTES);
    mixer::build_volume_table(volume_table.data());
    const mixer::MixSources sources{p.voices,
                                    p.channels,
                                    p.module.channel_count,
                                    volume_table.data(),
                                    255,
                                    mixer::step_numerator_for(22000)};
    const uint16_t chunk = uint16_t(mixer::output_geometry(22000, true).ticks_chunk / 4 & ~3u);
    std::vector<uint8_t> out(chunk);
    p.player_state = mixer::PLAYER_RUNNING;
    mixer::song_start(p, uint8_t(input.size() % 128));
    for (int t = 0; t < TICKS_PLAYED && p.player_state == mixer::PLAYER_RUNNING; ++t) {
        mixer::sequencer_tick(p);
        // Mono and stereo take turns, so both layouts meet every kind of voice.
        if (t % 2 == 0)
            mixer::mix_stereo(sources, out.data(), chunk);
        else
            mixer::mix_mono(sources, out.data(), chunk / 2);
    }
    mixer::release_module(p.module);
}

void ultrasound_player_run() {
    ultrasound::GusPlayer& p = ultrasound::gus_player;
    p = ultrasound::GusPlayer{};
    give_back_free_memory();
    p.card.port_base = pc::DEFAULT_GUS_PORT;
    p.card.codec_port = uint16_t(pc::DEFAULT_GUS_PORT + 0x10C);
    // Odd inputs upload by DMA on channel 1, even ones through the ports (channel 0).
    p.card.dma_channel = uint8_t(input.size() % 2);
    ultrasound::gus_reset(p.card);
    loaded = ultrasound::gus_load(p, MODULE_NAME);
    if (!loaded) return;
    p.settings.start_order = uint8_t(input.size() % 128);
    ultrasound::gus_song_start(p);
    for (int i = 0; i < INTERRUPTS_PLAYED; ++i) ultrasound::gus_timer_work(p);
}

}  // namespace

bool play_with_mixing_player(const uint8_t* data, size_t size) {
    return run_on_fresh_machine(data, size, mixing_player_run);
}

bool play_with_ultrasound_player(const uint8_t* data, size_t size) {
    return run_on_fresh_machine(data, size, ultrasound_player_run);
}

}  // namespace fuzzing
