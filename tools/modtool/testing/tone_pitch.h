// Pitch measurements of rendered tones: a module that holds one looped square at one period,
// its render on a chosen card (through modtool's render, as a listener would hear it), and
// the fundamental found in the recording. The players' own clock gives a period P of a loop
// of L bytes the pitch 3,579,540 / (P * L) Hz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/testing/module_builder.h"

namespace mixer::testing {

inline constexpr double PLAYER_CLOCK_HZ = 3'579'540.0;

// A card as modtool render plays it.
struct ToneCard {
    const char* name;
    bool gus = false;
    bool stereo = false;
    uint16_t dsp_version = 0x0302;
    uint16_t mix_rate = 22000;
};

// The frames per second the Blaster plays when the mixing player asks for card.mix_rate:
// below DSP 4 the time constant's whole microseconds per byte, two bytes a frame in stereo;
// from DSP 4 the rate itself.
double blaster_frame_rate(const ToneCard& card);
// The pitch of the mixing player's 8.8 step for a period at that rate, for a loop of
// `loop_bytes`: the nearest the Blaster can come to the period's own pitch.
double blaster_step_pitch(const ToneCard& card, uint16_t loop_bytes, uint16_t period);

// A square of `loop_bytes` bytes (half high, half low), looped whole, started on channel 0 at
// the table note nearest above `period` and slid to `period` on the same row (E1y), so that
// periods between the table's notes can be heard too. It sounds for the whole first pattern.
module::testing::ModuleSpec square_tone_module(uint16_t loop_bytes, uint16_t period);

// The render's frames from `skip_seconds` on, left and right added; empty with the reason in
// `problem` when the render failed.
std::vector<double> render_tone(const module::testing::ModuleSpec& spec, const ToneCard& card,
                                double seconds, double skip_seconds, std::string& problem);

// The fundamental in Hz of a steady periodic signal sampled at `rate_hz`: the upward crossings
// of its mean (taken with hysteresis at a third of its swing, placed between samples by
// linear interpolation), fitted by least squares to one crossing per cycle. 0 when there
// are fewer than three cycles.
double fundamental_hz(const std::vector<double>& samples, double rate_hz);

// The first frame whose size reaches a third of the loudest: where the first note starts.
size_t onset_frame(const std::vector<double>& samples);

// The pitch heard in each of `ticks` ticks from frame `onset` on (a tick lasting
// `tick_seconds`), measured over the middle of the tick so that changes at its edges leave it
// alone; 0 for a tick whose swing is below a tenth of the loudest (silent).
std::vector<double> tick_pitches(const std::vector<double>& samples, size_t onset, size_t ticks,
                                 double tick_seconds, double rate_hz);

// How far f lies above reference, in cents.
double cents_between(double f, double reference);

}  // namespace mixer::testing
