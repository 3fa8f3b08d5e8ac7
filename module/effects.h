// The effect numbers of a pattern cell and the commands of the extended effect Exy, by name.
// Both players switch on these; what each does with them is its own (and where the two differ
// the shared case table of the sequencer tests says so).
#pragma once

#include <cstdint>

#include "module/format.h"

namespace module {

namespace effect {
inline constexpr uint8_t ARPEGGIO = 0x0;  // 0xy; 000 is no effect at all
inline constexpr uint8_t PORTAMENTO_UP = 0x1;
inline constexpr uint8_t PORTAMENTO_DOWN = 0x2;
inline constexpr uint8_t TONE_PORTAMENTO = 0x3;
inline constexpr uint8_t VIBRATO = 0x4;
inline constexpr uint8_t TONE_PORTAMENTO_VOLUME_SLIDE = 0x5;
inline constexpr uint8_t VIBRATO_VOLUME_SLIDE = 0x6;
inline constexpr uint8_t TREMOLO = 0x7;
inline constexpr uint8_t UNUSED_8 = 0x8;  // neither player does anything with 8xx
inline constexpr uint8_t SAMPLE_OFFSET = 0x9;
inline constexpr uint8_t VOLUME_SLIDE = 0xA;
inline constexpr uint8_t POSITION_JUMP = 0xB;
inline constexpr uint8_t SET_VOLUME = 0xC;
inline constexpr uint8_t PATTERN_BREAK = 0xD;
inline constexpr uint8_t EXTENDED = 0xE;  // Exy: command x with argument y
inline constexpr uint8_t SET_SPEED = 0xF;  // below 32 ticks per row, from 32 on the tempo
}  // namespace effect

namespace extended {
inline constexpr uint8_t FILTER = 0x0;
inline constexpr uint8_t FINE_PORTAMENTO_UP = 0x1;
inline constexpr uint8_t FINE_PORTAMENTO_DOWN = 0x2;
inline constexpr uint8_t GLISSANDO = 0x3;
inline constexpr uint8_t VIBRATO_WAVEFORM = 0x4;
inline constexpr uint8_t SET_FINETUNE = 0x5;
inline constexpr uint8_t PATTERN_LOOP = 0x6;
inline constexpr uint8_t TREMOLO_WAVEFORM = 0x7;
inline constexpr uint8_t SET_PAN = 0x8;
inline constexpr uint8_t RETRIGGER = 0x9;
inline constexpr uint8_t FINE_VOLUME_UP = 0xA;
inline constexpr uint8_t FINE_VOLUME_DOWN = 0xB;
inline constexpr uint8_t NOTE_CUT = 0xC;
inline constexpr uint8_t NOTE_DELAY = 0xD;
inline constexpr uint8_t PATTERN_DELAY = 0xE;
inline constexpr uint8_t INVERT_LOOP = 0xF;
}  // namespace extended

// Whether an effect and its parameter are the extended command Exy with x = command.
inline constexpr bool is_e_command(uint8_t effect_number, uint8_t param, uint8_t command) {
    return effect_number == effect::EXTENDED && high_nibble(param) == command;
}

// The two tone portamentos, whose note is a target rather than a note to start.
inline constexpr bool is_tone_portamento(uint8_t effect_number) {
    return effect_number == effect::TONE_PORTAMENTO ||
           effect_number == effect::TONE_PORTAMENTO_VOLUME_SLIDE;
}

}  // namespace module
