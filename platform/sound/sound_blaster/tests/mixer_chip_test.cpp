// The Sound Blaster's mixer chip: the master and voice volumes and the speaker switch scale
// what the card plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/chips/dma.h"
#include "platform/chips/pic.h"
#include "platform/machine/machine.h"
#include "platform/sound/sound_blaster/sound_blaster.h"
#include "platform/sound/sound_blaster/tests/card_driver.h"
#include "platform/testing/machine_fixture.h"

namespace {

using namespace sb_test;

// Each case starts on a fresh machine, plays one constant byte and checks only the final output
// frame, after the level has settled.
TEST(SoundBlaster, MixerVolumesAndSpeakerScaleTheOutput) {
    struct Case {
        uint8_t master, voice;
        bool speaker;
        int expected_left, expected_right;
    };
    // C0h lies 40h above the 80h midpoint, and one step of a byte is 256 in the output, so full
    // volume gives 16384.
    const int full = 0x40 * 256;
    for (Case c : {Case{0xFF, 0xFF, true, full, full}, Case{0x00, 0xFF, true, 0, 0},
                   Case{0xFF, 0x00, true, 0, 0}, Case{0xFF, 0xFF, false, 0, 0},
                   // Step 7 on the left, step 6 (-4 dB) on the right.
                   Case{0xFF, 0xFD, true, full, (full * 41350) >> 16}}) {
        MachineFixture f(card());
        pc::Machine& m = f.machine();
        ASSERT_TRUE(dsp_reset(m));
        // Reset leaves the speaker off below DSP 4, so without D1h the case must end in silence.
        if (c.speaker) dsp_write(m, 0xD1);
        mixer_write(m, 0x22, c.master);
        mixer_write(m, 0x04, c.voice);
        EXPECT_EQ(m.sound_blaster()->mixer_register(0x22), c.master);
        m.out8(P + 4, 0x04);
        EXPECT_EQ(m.in8(P + 5), c.voice);
        fill(m, {0xC0}, 1000);
        program_dma(m, 1000, true);
        // Time constant 131 means 1000000 / (256 - 131) = 8000 bytes per second: 60000 bytes
        // outlast the 0.05 seconds run, so the block never ends.
        start_mono_single_cycle(m, 131, 60000);
        run_for(m, 0.05);
        std::vector<int16_t> sound = flushed_sound(f);
        ASSERT_GT(sound.size(), 2000u);
        // Samples interleave left and right, so the last two form one frame.
        EXPECT_EQ(sound[sound.size() - 2], c.expected_left);
        EXPECT_EQ(sound[sound.size() - 1], c.expected_right);
    }
}

}  // namespace
