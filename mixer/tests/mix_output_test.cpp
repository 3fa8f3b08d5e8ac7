// mix_output on the player's state block and a circular buffer in the PC's memory: how much
// it mixes in each state, the copy of the overrun at dma_buffer_length, and silence once the
// song has ended.
#include "mixer/mix_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mixer/player_state.h"
#include "mixer/software_mixer.h"
#include "mixer/tests/player_fixture.h"
#include "platform/chips/dma.h"

namespace mixer {
namespace {

using testing::PlayerFixture;

constexpr uint32_t REGION = 0x5'0000;
constexpr uint32_t TABLE = REGION + MIX_REGION_BYTES;

class MixOutput : public ::testing::Test {
  protected:
    // A mono player at 22,000 Hz over a region filled with a marker, channel 0 playing a
    // constant value.
    void SetUp() override {
        MixPlayer& m = mix_player;
        m.mix_region = REGION;
        m.volume_table = TABLE;
        m.music_scale = 255;
        m.step_numerator = 256;
        m.geometry = output_geometry(22000, false);
        build_volume_table(reinterpret_cast<int8_t*>(pc::physical(TABLE)));
        std::memset(pc::physical(REGION), MARKER, MIX_REGION_BYTES);
        mixer::Playback& p = mixer::mix_playback;
        p.module.channel_count = 4;
        sample_.assign(60000, 100);  // 50 through row 63
        p.voices[0].data = sample_.data();
        p.voices[0].end = uint16_t(sample_.size());
        p.voices[0].data_length = uint16_t(sample_.size());
        p.voices[0].pitch = 1;
        p.channels[0].output_volume = 64;
    }
    uint8_t* region() { return pc::physical(REGION); }

    static constexpr uint8_t MARKER = 0x55;
    static constexpr uint8_t PLAYED = 0x80 + 50;
    PlayerFixture f_{testing::settings_with_card(0)};
    std::vector<int8_t> sample_;
};

TEST_F(MixOutput, BeforeTheCardRunsEachCallMixesOneTicksChunk) {
    mix_player.write_offset = 0;
    for (int call = 1; call <= 3; ++call) {
        mix_output();
        EXPECT_EQ(mix_player.write_offset, 440 * call);
    }
    EXPECT_EQ(region()[0], PLAYED);
    EXPECT_EQ(region()[3 * 440 - 1], PLAYED);
    EXPECT_EQ(region()[3 * 440], MARKER);
}

TEST_F(MixOutput, EndingExactlyAtTheBufferLengthCopiesNothing) {
    mix_player.write_offset = 7040 - 440;
    mix_output();
    EXPECT_EQ(mix_player.write_offset, 0);
    EXPECT_EQ(region()[7039], PLAYED);
    EXPECT_EQ(region()[0], MARKER);
    EXPECT_EQ(region()[7040], MARKER);
}

TEST_F(MixOutput, OverrunPastTheBufferLengthIsCopiedToItsStart) {
    // A ramp makes every copied byte tell where it came from.
    for (size_t i = 0; i < sample_.size(); ++i) sample_[i] = int8_t((i % 200) - 100);
    mix_player.write_offset = 7040 - 100;
    mix_output();
    EXPECT_EQ(mix_player.write_offset, 340);
    EXPECT_EQ(std::memcmp(region(), region() + 7040, 340), 0);
    EXPECT_NE(region()[0], MARKER);
    EXPECT_EQ(region()[340], MARKER);
}

TEST_F(MixOutput, EndedPlayerKeepsFillingWithSilence) {
    // The DMA channel sits at the buffer's start: the top-up mixes mix_lead bytes.
    mixer::mix_playback.player_state = mixer::PLAYER_ENDED;
    mix_player.dma_channel = 1;
    mix_player.dma_offset = 0;
    mix_output();
    EXPECT_EQ(mix_player.write_offset, 1760);
    for (size_t i = 0; i < 1760; ++i) ASSERT_EQ(region()[i], 0x80) << i;
    for (const mixer::MixVoice& v : mixer::mix_playback.voices) EXPECT_EQ(v.data, nullptr);
}

TEST_F(MixOutput, RunningPlayerTopsUpToTheLeadAheadOfTheDmaAddress) {
    mixer::mix_playback.player_state = mixer::PLAYER_RUNNING;
    mix_player.dma_channel = 1;
    mix_player.dma_offset = 0x1000;
    mix_player.write_offset = 1760;
    // The controller's current address 300 bytes into the buffer.
    pc::Machine& m = f_.machine();
    m.out8(0x0C, 0);
    m.out8(0x02, 0x00 + 44);  // 1000h + 300 = 112Ch
    m.out8(0x02, 0x11);
    mix_output();
    EXPECT_EQ(mix_player.write_offset, 1760 + 300);
}

}  // namespace
}  // namespace mixer
