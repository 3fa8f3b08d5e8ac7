/*
 * Builds small, valid modules in memory as starting points for fuzzing. Each builder starts from
 * the same three samples and adds the cells that steer the player down one path; seed_modules
 * pairs the results with file names.
 */
#include "tests/fuzz/seed_modules.h"

#include <cstdint>

namespace fuzzing {

namespace {

using module::testing::FileCell;
using module::testing::ModuleSpec;

ModuleSpec with_samples(ModuleSpec spec) {
    spec.sample(1, 500, 64).loop_start_words = 100;
    spec.samples[1].loop_length_words = 300;
    spec.sample(2, 8, 48).loop_length_words = 8;  // a chip-style 16-byte loop
    spec.sample(3, 1000, 40).finetune = 15;
    return spec;
}

// A pattern that uses every effect once, on notes of every sample.
ModuleSpec every_effect() {
    ModuleSpec spec = with_samples({});
    spec.song_length = 2;
    spec.order[1] = 1;
    const uint16_t periods[] = {428, 214, 113, 856, 339, 285};
    for (uint8_t row = 0; row < 64; ++row) {
        // The low four bits of the row pick the effect, so row 60 gives effect 0xC with parameter
        // 300 - 256 = 44. Effect 0xB is blanked here and placed in the second pattern instead.
        const uint8_t effect = uint8_t(row % 16);
        const uint8_t param = effect == 0xE ? uint8_t((row * 7 % 16) << 4 | 2) : uint8_t(row * 5);
        spec.cell(0, row, row % 4) =
            FileCell{periods[row % 6], uint8_t(1 + row % 3), effect == 0xB ? uint8_t(0) : effect,
                     effect == 0xB ? uint8_t(0) : param};
    }
    // A jump to order position 0 with no note: this is what makes the song wrap.
    spec.cell(1, 10, 0) = FileCell{0, 0, 0xB, 0x00};
    return spec;
}

ModuleSpec eight_channels() {
    ModuleSpec spec = with_samples({});
    spec.signature = {'8', 'C', 'H', 'N'};
    spec.channel_count = 8;
    for (uint8_t c = 0; c < 8; ++c) spec.cell(0, uint8_t(c * 4), c) = FileCell{428, 2, 0x4, 0x44};
    return spec;
}

ModuleSpec song_that_ends() {
    ModuleSpec spec = with_samples({});
    spec.restart = 127;
    // Speed 31 on row 0 and the break on row 1 let the song end after two rows, 62 ticks, instead
    // of a whole pattern.
    spec.cell(0, 0, 0) = FileCell{214, 2, 0xF, 0x1F};
    spec.cell(0, 1, 1) = FileCell{0, 0, 0xD, 0x00};
    return spec;
}

}  // namespace

std::vector<std::pair<std::string, ModuleSpec>> seed_modules() {
    return {{"every_effect.mod", every_effect()},
            {"eight_channels.mod", eight_channels()},
            {"song_that_ends.mod", song_that_ends()}};
}

}  // namespace fuzzing
