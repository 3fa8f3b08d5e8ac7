// Sequencer ticks per second (items/s), on the show's module as the loader holds it and on a
// fixture whose every channel runs an effect on every tick.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "mixer/loader.h"
#include "mixer/sequencer.h"
#include "mixer/testing/direct_module.h"
#include "platform/program/run_on_pc.h"

namespace {

using mixer::Playback;

// Expects p to hold a module already. Starts the song at 0, then times one sequencer_tick per
// iteration, so items per second are ticks per second.
void run_ticks(benchmark::State& state, Playback& p) {
    p.player_state = mixer::PLAYER_RUNNING;
    mixer::song_start(p, 0);
    int64_t ticks = 0;
    for (auto _ : state) {
        mixer::sequencer_tick(p);
        // The benchmark library picks the number of iterations, which may outlast the song. An
        // ended song is set running and started again, inside the timed loop, so that later
        // iterations still do a tick's full work.
        if (p.player_state == mixer::PLAYER_ENDED) {
            p.player_state = mixer::PLAYER_RUNNING;
            mixer::song_start(p, 0);
        }
        benchmark::DoNotOptimize(p.voices[0].pitch);
        ++ticks;
    }
    state.SetItemsProcessed(ticks);
}

// Eight channels, every cell a note or an effect that works on every tick.
module::testing::ModuleSpec busy_fixture() {
    module::testing::ModuleSpec spec;
    // The signature and channel_count have to agree: 8CHN marks an eight-channel module, as M.K.
    // marks one of four.
    spec.signature = {'8', 'C', 'H', 'N'};
    spec.channel_count = 8;
    spec.song_length = 4;
    for (uint8_t j = 0; j < 4; ++j) spec.order[j] = j;
    for (uint8_t i = 1; i <= 8; ++i) {
        module::testing::SampleSpec& s = spec.sample(i, uint16_t(500 * i));
        s.loop_start_words = 100;
        s.loop_length_words = 200;
    }
    // A fixed seed gives the same cells on each run, so that timings can be compared.
    std::mt19937 rng(3);
    // Position jump (B), pattern break (D) and set speed (F) are left out, so the four patterns
    // play straight through at an unchanged speed.
    const uint8_t effects[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0xA, 0xE};
    for (uint16_t p = 0; p < 4; ++p) {
        for (uint8_t row = 0; row < 64; ++row) {
            for (uint8_t c = 0; c < 8; ++c) {
                module::testing::FileCell& cell = spec.cell(p, row, c);
                cell.period = module::PERIOD_TABLE[0][rng() % 36];
                cell.sample = uint8_t(1 + rng() % 8);
                cell.effect = effects[rng() % 10];
                cell.param = uint8_t(rng());
                // Of the extended effects only E9, retrigger, is used, with 1 to 3 in the low
                // digit: a draw of 2 gives 0x90 | 3 = 0x93.
                if (cell.effect == 0xE) cell.param = uint8_t(0x90 | (1 + rng() % 3));
            }
        }
    }
    return spec;
}

void BM_SequencerTicksShowModule(benchmark::State& state) {
    const std::filesystem::path path = SHOW_MODULE_PATH;
    if (std::filesystem::exists(path)) {
        Playback p{};
        // The whole measurement runs inside the callback, between loading and releasing the
        // module. Neither of those is timed, as only the loop in run_ticks is.
        pc::run_on_fresh_pc(path.parent_path(), [&] {
            if (!mixer::load_module(p.module, path.filename().c_str())) {
                state.SkipWithError("the show's module does not load");
                return 1;
            }
            run_ticks(state, p);
            mixer::release_module(p.module);
            return 0;
        });
        state.SetLabel("show module");
        return;
    }
    // Without the show's module, a four-channel fixture of the same shape.
    module::testing::ModuleSpec spec = busy_fixture();
    spec.signature = {'M', '.', 'K', '.'};
    spec.channel_count = 4;
    // Drops the eight-channel cells but keeps the fixture's samples, order and song length of 4,
    // which is why four patterns are filled again below.
    spec.patterns.clear();
    for (uint16_t p = 0; p < 4; ++p) {
        // Notes fall on even rows only and carry no effect, a much lighter load than the busy
        // fixture. The period index wraps within the table's 36 notes: row 40 takes entry 4.
        for (uint8_t row = 0; row < 64; row += 2) {
            for (uint8_t c = 0; c < 4; ++c)
                spec.cell(p, row, c) = {module::PERIOD_TABLE[0][row % 36], 1, 0, 0};
        }
    }
    mixer::testing::DirectModule direct;
    Playback p{};
    direct.build(spec, p);
    run_ticks(state, p);
    state.SetLabel("fixture (show module not made)");
}
BENCHMARK(BM_SequencerTicksShowModule);

// Builds the module straight into the Playback, with no file or loader involved, so it runs
// whether or not the show's module exists.
void BM_SequencerTicksEveryEffectEightChannels(benchmark::State& state) {
    const module::testing::ModuleSpec spec = busy_fixture();
    mixer::testing::DirectModule direct;
    Playback p{};
    direct.build(spec, p);
    run_ticks(state, p);
}
BENCHMARK(BM_SequencerTicksEveryEffectEightChannels);

}  // namespace

BENCHMARK_MAIN();
