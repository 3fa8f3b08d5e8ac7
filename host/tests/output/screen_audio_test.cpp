/*
 * Checks when the screen counts as changed and how sound is queued and faded. ScreenState.update
 * compares the machine's screen with what it took on the previous call, so the order of steps
 * matters: each change is followed by an update that must report it, and a repeated update must
 * report nothing. The audio tests drive AudioRing and apply_fade directly with small buffers,
 * counting in stereo frames of two samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/firmware/bios.h"
#include "host/native/audio.h"
#include "host/core/pictures/screen_state.h"
#include "platform/machine/machine.h"
#include "platform/chips/vga.h"

namespace pc {
namespace {

TEST(HostScreenState, ChangesWhenAnythingThePictureShowsChanges) {
    Machine machine;
    Vga& vga = machine.vga();
    ScreenState state;
    EXPECT_TRUE(state.update(machine, vga));  // nothing taken before
    EXPECT_FALSE(state.update(machine, vga));

    // A text cell is two bytes, character then attribute, so this is the attribute of the first
    // column in row 24, the last of 25.
    machine.physical(Vga::TEXT_ADDRESS)[2 * 80 * 24 + 1] = 0x1F;  // an attribute, last row
    EXPECT_TRUE(state.update(machine, vga));
    EXPECT_FALSE(state.update(machine, vga));
    vga.set_cursor(3, 4);
    EXPECT_TRUE(state.update(machine, vga));

    machine.bios().set_video_mode(0x13);
    EXPECT_TRUE(state.update(machine, vga));
    EXPECT_FALSE(state.update(machine, vga));
    machine.physical(Vga::GRAPHICS_ADDRESS)[320 * 200 - 1] = 9;  // the last pixel
    EXPECT_TRUE(state.update(machine, vga));
    // Port 0x3C8 selects the colour, then 0x3C9 takes red, green and blue in turn. Only red is
    // sent, and that alone must count as a change.
    vga.write8(0x3C8, 9);
    vga.write8(0x3C9, 1);  // the red of colour 9
    EXPECT_TRUE(state.update(machine, vga));
    // The mask is ANDed with each pixel value. 9 & 0x0F is still 9, yet the new mask has to be
    // reported.
    vga.write8(0x3C6, 0x0F);  // pixel mask
    EXPECT_TRUE(state.update(machine, vga));
    EXPECT_FALSE(state.update(machine, vga));
}

TEST(HostScreenState, TextCursorBlinkIsAChange) {
    Machine machine;
    ScreenState state;
    state.update(machine, machine.vga());
    // Sixteen scanned frames bring the cursor into its other blink phase. Time advances a
    // millisecond at a step, so the loop stops close to that frame instead of running on to the
    // phase after it.
    uint64_t frames = machine.vga().frames_scanned();
    while (machine.vga().frames_scanned() < frames + 16) machine.advance(PS_PER_MS);
    EXPECT_TRUE(state.update(machine, machine.vga()));
}

TEST(HostAudioRing, KeepsOrderAcrossTheWrapAndFillsWhatIsMissingWithSilence) {
    // Room for four frames, that is eight samples.
    AudioRing ring(4);
    const int16_t first[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ring.push(first, 3), 3u);
    int16_t out[8];
    EXPECT_EQ(ring.pop(out, 2), 2u);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{1, 2, 3, 4}));
    const int16_t second[] = {7, 8, 9, 10, 11, 12, 13, 14};
    // Frame 5, 6 is still waiting, so 7 to 12 go in and 13, 14 are turned away; the return value
    // tells the caller how much was taken.
    EXPECT_EQ(ring.push(second, 4), 3u);  // room for three: one frame is still queued
    EXPECT_EQ(ring.queued(), 4u);
    std::fill(std::begin(out), std::end(out), int16_t(-1));
    EXPECT_EQ(ring.pop(out, 4), 4u);
    EXPECT_EQ(std::vector<int16_t>(out, out + 8),
              (std::vector<int16_t>{5, 6, 7, 8, 9, 10, 11, 12}));
    // Filled with -1 so that the zeros expected below must have been written by pop. It returns 1,
    // the frames it really had, but still fills all three.
    std::fill(std::begin(out), std::end(out), int16_t(-1));
    EXPECT_EQ(ring.push(first, 1), 1u);
    EXPECT_EQ(ring.pop(out, 3), 1u);
    EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(ring.queued(), 0u);
}

// A pause fades the sound out and its end fades it in again, a step at most a frame, so that
// neither clicks.
TEST(HostAudioFade, HoldingRampsToSilenceAndReleasingRampsBackWithoutAJump) {
    constexpr int16_t LOUD = 30000;
    for (bool held : {true, false}) {
        // The gain counts from 0, silent, to FADE_FRAMES, full level. apply_fade moves it and
        // leaves it with the caller, so a fade can carry on in the next buffer.
        uint32_t gain = held ? FADE_FRAMES : 0;
        // The 100 frames beyond the ramp show that the level stays at its end.
        std::vector<int16_t> frames(2 * (FADE_FRAMES + 100), LOUD);
        apply_fade(frames.data(), FADE_FRAMES + 100, held, gain);
        EXPECT_EQ(gain, held ? 0u : FADE_FRAMES);
        int32_t largest_step = 0;
        // The level heard just before this buffer, so a jump at its very first frame counts too.
        int32_t before = held ? LOUD : 0;
        for (size_t i = 0; i < frames.size(); i += 2) {
            EXPECT_EQ(frames[i], frames[i + 1]);
            largest_step = std::max(largest_step, std::abs(frames[i] - before));
            before = frames[i];
        }
        // An even ramp moves LOUD / FADE_FRAMES a frame; the extra 1 allows for integer rounding.
        EXPECT_LE(largest_step, LOUD / int32_t(FADE_FRAMES) + 1) << (held ? "out" : "in");
        EXPECT_EQ(frames.back(), held ? 0 : LOUD);
    }
}

TEST(HostAudioFade, FullLevelLeavesTheSoundAsItIs) {
    uint32_t gain = FADE_FRAMES;
    // The extremes of the range show that full level neither rounds nor overflows.
    std::vector<int16_t> frames = {1, -2, 32767, -32768};
    apply_fade(frames.data(), 2, false, gain);
    EXPECT_EQ(frames, (std::vector<int16_t>{1, -2, 32767, -32768}));
}

}  // namespace
}  // namespace pc
