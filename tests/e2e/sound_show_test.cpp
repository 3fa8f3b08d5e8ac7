// The show with the Sound Blaster Pro chosen in the menu: stereo music from the first second
// to the end, and the pictures paced by the player's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "launcher/launcher.h"
#include "platform/machine/machine.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

struct SoundCase {
    const char* keys;
    bool stereo;
};

class SoundShow : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundShow, MusicPlaysFromTheFirstSecondToTheEnd) {
    MachineFixture f;
    std::filesystem::copy_file(VEXORA_DAT, f.drive().path() / "vexora.dat");
    f.type(GetParam().keys);
    EXPECT_EQ(f.run(launcher::launcher_main), 0);
    const std::vector<int16_t>& sound = f.sound();
    const size_t rate = pc::AudioOutput::RATE_HZ;
    size_t seconds = sound.size() / 2 / rate;
    // 896 steps at 12.8 a second after a start-up of about two seconds.
    EXPECT_GE(seconds, 71u);
    EXPECT_LE(seconds, 73u);
    bool sides_differ = false;
    for (size_t s = 1; s + 1 < seconds; ++s) {
        double energy = 0;
        for (size_t i = s * rate; i < (s + 1) * rate; ++i) {
            int l = sound[2 * i], r = sound[2 * i + 1];
            energy += double(l) * l + double(r) * r;
            if (l != r) sides_differ = true;
        }
        EXPECT_GT(std::sqrt(energy / (2.0 * rate)), 100.0) << "second " << s << " is silent";
    }
    EXPECT_EQ(sides_differ, GetParam().stereo);
    std::vector<std::string> names = f.drive().names();
    EXPECT_EQ(names, (std::vector<std::string>{"vexora.dat"}));
}

// Sound Blaster at 220h, IRQ 5, DMA 1 in mono and as the Pro in stereo; the UltraSound at
// 240h with DMA 1, its voices panned left and right.
INSTANTIATE_TEST_SUITE_P(Cards, SoundShow,
                         ::testing::Values(SoundCase{"1251", false}, SoundCase{"2251", true},
                                           SoundCase{"3451", true}),
                         [](const ::testing::TestParamInfo<SoundCase>& param_info) {
                             return std::string("Keys") + param_info.param.keys;
                         });

}  // namespace
