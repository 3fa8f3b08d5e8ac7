// The few operations through which vexora reaches the display: mode, retrace, palette upload,
// the 8.8 fixed-point palette fades, the keyed blit, and the two presents that also pace the
// show by the shared clock and watch for Esc.
#pragma once

#include <array>
#include <cstdint>

#include "clock/clock.h"
#include "intro/palettes.h"

namespace intro {

inline constexpr uint32_t SCREEN_ADDRESS = 0xA0000;
inline constexpr uint8_t VIDEO_MODE_TEXT = 0x03;
inline constexpr uint8_t VIDEO_MODE_GRAPHICS = 0x13;

// Each component in 8.8: the high byte goes to the DAC, the low byte is the fraction that
// carries from one fade into the next.
struct FadeState {
    std::array<uint16_t, 768> fade_current;
    std::array<int16_t, 768> fade_delta;
};

extern FadeState fade;
// The reader's side of the shared clock; clock_target counts the steps the show has waited.
extern shared_clock::ClockReader clock_reader;

void set_video_mode(uint8_t mode);
void wait_vertical_retrace();
void clear_frame();
void upload_palette(const Palette& palette);

// Wait for the next clock step, leave through the exit path on Esc, wait for the retrace and
// copy work_frame to the screen.
void wait_step_present_vsync();
// The same without the retrace wait.
void wait_step_present();

void fade_load(const Palette& palette);
void fade_prepare(const Palette& target, uint16_t steps);
void fade_step();

// Copies a width x height picture into work_frame at (x, y); source value 0 is transparent.
// Rows are addressed linearly: whatever runs past the right edge lands at the left of the
// next row, so callers keep the rectangle inside the frame.
void blit_keyed(const uint8_t* source, int x, int y, int width, int height);

}  // namespace intro
