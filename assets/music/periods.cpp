/*
 * Converts between note names, note indices and periods, with index 0 for C-1 and 12 semitones to
 * an octave.
 */
#include "periods.h"

namespace music {

namespace {
constexpr std::array<std::string_view, 12> NAMES = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};
}

std::optional<int> parse_note_name(std::string_view name) {
    if (name.size() != 3) return std::nullopt;
    const char octave = name[2];
    if (octave < '1' || octave > '4') return std::nullopt;
    for (int semitone = 0; semitone < 12; ++semitone) {
        // "A-3" gives (3 - 1) * 12 + 9 = 33.
        if (name.substr(0, 2) == NAMES[semitone]) return (octave - '1') * 12 + semitone;
    }
    return std::nullopt;
}

std::string note_name(int note_index) {
    if (note_index < 0 || note_index >= NOTE_COUNT) return "???";
    std::string name(NAMES[note_index % 12]);
    name += static_cast<char>('1' + note_index / 12);
    return name;
}

double note_rate_hz(int note_index) {
    return PAULA_CLOCK_HZ / PERIODS_FINETUNE_0[note_index];
}

int period_to_note_index(uint16_t period) {
    for (int i = 0; i < NOTE_COUNT; ++i) {
        // Periods fall as notes rise, so the first entry not above the period wins: a value
        // between two notes goes to the higher one, and one below the table to the last.
        if (period >= PERIODS_FINETUNE_0[i]) return i;
    }
    return NOTE_COUNT - 1;
}

}  // namespace music
