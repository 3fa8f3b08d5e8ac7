// Note names and periods of the show's module. The score names notes ("C-2", "A#3"); the file
// stores Amiga periods from the finetune-0 row of the tracker period table, including the
// added fourth octave that both of our players understand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace music {

inline constexpr int NOTE_COUNT = 48;

// Index 0 is C-1, 12 is C-2, 24 is C-3, 36 is C-4 (the added octave: entry 24 + j halved).
inline constexpr std::array<uint16_t, NOTE_COUNT> PERIODS_FINETUNE_0 = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
    107, 101, 95,  90,  85,  80,  75,  71,  67,  63,  60,  56,   // octave 4
};

// The NTSC Amiga clock that both players divide by the period: rate_hz = clock / period.
inline constexpr double PAULA_CLOCK_HZ = 3'579'540.0;

// "C-1" .. "B-4" (sharps as "C#2") to a note index 0..47.
std::optional<int> parse_note_name(std::string_view name);
std::string note_name(int note_index);

// The playback rate in Hz of a sample played at a note.
double note_rate_hz(int note_index);

// The loader's conversion of a stored period to a note index: the first entry of the row
// that the period reaches or exceeds, scanning from the lowest note; below the table, the top.
int period_to_note_index(uint16_t period);

}  // namespace music
