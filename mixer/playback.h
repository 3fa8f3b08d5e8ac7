// The state of the mixing player's module playback: the module in its in-memory form, the
// song and channel state of the sequencer, the voices the mixer plays, the player state and
// the tick-rate accumulator. Everything is one plain record, Playback; the program has one
// instance (mix_playback) and tests make fresh ones.
//
// What the mixer reads and writes: voices[c] (data, position, fraction, end, loop_start,
// loop_end, pitch), channels[c].output_volume, player_state, tempo_increment and
// tempo_accumulator.
#pragma once

#include <cstdint>

#include "mixer/stored_module.h"

namespace mixer {

// ---- the module as loaded -----------------------------------------------------------------
// Why the last load failed. The player only looks at success; tools tell the reason.
enum class LoadFailure : uint8_t {
    NONE,
    CANNOT_OPEN,
    OUT_OF_MEMORY,       // a block could not be reserved
    SHORT_HEADER,        // the file ends before the signature
    SAMPLE_TOO_LONG,     // over 32,767 words: the byte length does not fit 16 bits
    UNKNOWN_SIGNATURE,   // not in the signature table
    UNPLAYED_SIGNATURE,  // in the table, but not a 4- or 8-channel layout this player reads
    SHORT_PATTERNS,      // the file ends inside the pattern data
    TOO_MANY_COLUMNS,    // more distinct columns than an 8-bit index can address
};

struct LoadedModule {
    SampleInfo samples[SAMPLE_COUNT + 1] = {};  // samples[1] to samples[31]; samples[0] is unused
    uint8_t* column_store = nullptr;            // column_count columns of COLUMN_BYTES
    uint16_t column_count = 0;
    uint8_t column_map[MAX_CHANNELS][ORDER_COUNT] = {};
    uint8_t song_length = 0;
    // Where the song goes on when it runs past its end. Set from the player's configuration
    // and replaced by the module's restart byte when a module is loaded.
    uint8_t restart_order = 0;
    uint8_t channel_count = 0;
    // For tools: what the file said.
    uint8_t signature[4] = {};
    uint16_t pattern_count = 0;
    uint16_t sample_block_units = 0;
    // DOS blocks held by the module, 0 = none.
    uint16_t column_store_segment = 0;
    uint16_t sample_block_segment = 0;
    uint16_t scratch_segment = 0;  // only held after a load that failed while using it
    bool loaded = false;           // the last load succeeded
    LoadFailure failure = LoadFailure::NONE;
};

// ---- the sequencer's state ------------------------------------------------------------------
struct SongState {
    uint8_t speed;  // ticks per row
    uint8_t tick;
    uint8_t row;            // read at the next row start; during the row start the current row
    uint8_t song_position;  // order position of the current row
    uint8_t pattern_delay;
    uint8_t pattern_delay_count;
    uint8_t loop_jump_flag;
    uint8_t break_row;
    uint8_t position_jump_flag;
    uint8_t fine_slide_mask;  // FFh, except for the one E1y/E2y step that narrows it
    // The position ran past the song's end while its last row was still to be played: the
    // end, or the wrap's reset of speed and tempo, comes when the next row is due.
    uint8_t wrap_due;
};

struct ChannelState {
    uint16_t note;  // 0, a note code, or with effects 3 and 5 a raw period
    uint8_t effect;
    uint8_t param;
    const int8_t* sample_data;
    uint16_t sample_length;
    uint16_t loop_start;   // 0 if not looped
    uint16_t loop_length;  // 0 if not looped
    uint16_t period;
    uint8_t finetune;
    uint8_t volume;
    uint8_t porta_direction;  // 0 = period rises towards the target, 1 = it falls
    uint8_t porta_speed;
    uint16_t porta_target;  // 0 = no slide
    uint8_t vibrato_cmd;    // speed << 4 | depth
    uint8_t vibrato_pos;    // signed phase
    uint8_t tremolo_cmd;
    uint8_t tremolo_pos;
    uint8_t wave_control;  // vibrato waveform low nibble, tremolo high; bits 2/6 = no reset
    uint8_t glissando;
    uint8_t offset_memory;
    uint8_t loop_row;
    uint8_t loop_count;
    uint8_t output_volume;  // volume plus tremolo: what the mixer uses
    uint8_t sample_number;  // last sample number taken, for traces; the player does not read it
};

// The voice half of a channel. The sequencer writes it, the mixer reads and advances it.
//
// The sequencer keeps, for a voice with data: end <= data_length and loop_end <= data_length,
// and loop_end is 0 or at least loop_start + 2, so a mixer that reads only positions below
// end (and below loop_end after a loop jump) stays inside the sample.
struct MixVoice {
    const int8_t* data;  // nullptr = silent
    uint16_t position;   // byte offset of the current sample
    uint8_t fraction;
    uint16_t end;  // where the current pass ends
    uint16_t loop_start;
    uint16_t loop_end;  // 0 = no loop: the voice stops at end
    uint16_t pitch;     // the period the playing rate comes from
    // Bytes of sample data behind `data`; set with data, the bound for end and loop_end.
    uint16_t data_length;
};

enum PlayerState : uint8_t {
    PLAYER_IDLE = 0,     // not playing; the timer routine only keeps the shared clock
    PLAYER_PRIMED = 1,   // started; the next tick starts the card
    PLAYER_RUNNING = 2,  // playing
    PLAYER_ENDED = 3,    // the song has ended: the sequencer is inert, the voices silent
    PLAYER_HELD = 4,     // held by the output flags: inert and silent like PLAYER_ENDED
};

struct Playback {
    LoadedModule module;
    SongState song = {};
    ChannelState channels[MAX_CHANNELS] = {};
    MixVoice voices[MAX_CHANNELS] = {};
    uint8_t player_state = PLAYER_IDLE;
    uint32_t tempo_increment = 0;    // added per timer interrupt; a carry out is one tick
    uint32_t tempo_accumulator = 0;  // the phase of that addition
    uint8_t tempo_bpm = 0;           // the tempo last given to set_tempo, for traces
    uint32_t song_wraps = 0;  // times the song ran past its end, for tools; the player ignores it
};

// The program's one instance.
extern Playback mix_playback;

}  // namespace mixer
