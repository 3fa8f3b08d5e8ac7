// The mixing player's loader, its sequencer and the software mixer on arbitrary module files.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mixer/software_mixer.h"
#include "module/loader.h"
#include "module/playback.h"
#include "module/sequencer.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// Passed as the entry of the fresh machine's run, so it takes no arguments and finds the module by
// its name on the drive.
void load_and_play() {
    module::Playback& p = module::mix_playback;
    // The playback object is global and one fuzzing process runs many inputs, so it is reset here
    // to keep one input's state out of the next.
    p = module::Playback{};
    if (!module::load_module(p.module, fuzzing::MODULE_NAME)) {
        module::release_module(p.module);
        return;
    }
    std::vector<int8_t> volume_table(mixer::VOLUME_TABLE_BYTES);
    mixer::build_volume_table(volume_table.data());
    // Built after the load because the channel count comes from the loaded module.
    const mixer::MixSources sources{p.voices,
                                    p.channels,
                                    p.module.channel_count,
                                    volume_table.data(),
                                    255,
                                    mixer::step_numerator_for(22000)};
    const mixer::OutputGeometry g = mixer::output_geometry(22000, true);
    std::vector<uint8_t> out(g.ticks_chunk);
    p.player_state = module::PLAYER_RUNNING;
    // The input's length picks this argument, from 0 to 127, so a given input repeats exactly:
    // 1084 bytes give 1084 % 128 = 60.
    module::song_start(p, uint8_t(fuzzing::input.size() % 128));
    // Playing ends early once the state is no longer PLAYER_RUNNING.
    for (int t = 0; t < fuzzing::TICKS_PLAYED && p.player_state == module::PLAYER_RUNNING; ++t) {
        module::sequencer_tick(p);
        // Mono and stereo take turns, so both layouts meet every kind of voice.
        if (t % 2 == 0)
            mixer::mix_stereo(sources, out.data(), g.ticks_chunk);
        else
            mixer::mix_mono(sources, out.data(), g.ticks_chunk / 2);
    }
    module::release_module(p.module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::run_on_fresh_machine(data, size, load_and_play);
    return 0;
}
