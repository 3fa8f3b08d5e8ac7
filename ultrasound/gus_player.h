// GusPlayer: the module player for the Gravis UltraSound. The samples live in the card's own
// memory and every module channel is one hardware voice; the player's timer interrupt runs the
// sequencer and writes the voices in two stages after each tick.
//
// All of the player's state is one plain record, GusPlayer. The program has one instance
// (gus_player), which the entries and the interrupt routine work on; tests make fresh ones for
// the parts that take the record as an argument.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "clock/clock.h"
#include "module/format.h"
#include "module/replay.h"
#include "platform/program/pc.h"

namespace ultrasound {

// The file's layout and the song's start values are the module's, shared with the mixing
// player; the column store holds the file's cells as they are (64 of 4 bytes per column).
using module::COLUMN_BYTES;
using module::COLUMN_STORE_BYTES;
using module::COLUMN_STORE_MAX_COLUMNS;
using module::MAX_CHANNELS;
using module::ORDER_COUNT;
using module::READ_AHEAD_BYTES;
using module::ROWS_PER_PATTERN;
using module::SAMPLE_COUNT;
using module::SAMPLE_WORDS_MAX;
using module::SCRATCH_BYTES;
using module::SPEED_START;
using module::TEMPO_START_BPM;
using module::TIMER_RATE;

inline constexpr uint32_t UPLOAD_BLOCK_BYTES = 131072;
inline constexpr uint32_t UPLOAD_BUFFER_BYTES = 65536;

// The card's sample memory.
inline constexpr uint32_t GUS_DRAM_BYTES = 1u << 20;

inline constexpr uint8_t GUS_ACTIVE_VOICES = 25;
inline constexpr uint8_t GUS_VOICE_COUNT = 32;
inline constexpr uint16_t RAMP_DOWN_STAGE = 3;
inline constexpr uint16_t APPLY_STAGE = 6;
inline constexpr uint8_t GUS_PIT_CHAIN_INTERVAL = 56;
inline constexpr uint8_t SONG_END = 3;

inline constexpr uint8_t TRIGGER_NONE = 0;
inline constexpr uint8_t TRIGGER_SAMPLE = 1;  // a sample number without a note
inline constexpr uint8_t TRIGGER_NOTE = 2;    // a note starts or restarts

inline constexpr uint8_t VOICE_STOP = 0x03;
inline constexpr uint8_t VOICE_PLAY_ONCE = 0x00;
inline constexpr uint8_t VOICE_PLAY_LOOP = 0x08;
inline constexpr uint16_t VOLUME_SILENCE = 0x1000;

inline constexpr uint8_t OUTPUT_FLAGS_MASK = 0x03;
inline constexpr uint8_t OUTPUT_MUTED = 0x02;

// ---- tables -------------------------------------------------------------------------------
// Module volume 0 to 64 as the card's exponential volume values.
extern const std::array<uint16_t, 65> volume_table;
// Default pan position of each voice, 0 (left) to 15 (right).
extern const uint8_t pan_table[GUS_VOICE_COUNT];
// Vibrato sine, 255 x sin(i x pi / 32).
extern const uint8_t GUS_VIBRATO_TABLE[32];

inline constexpr uint16_t FREQUENCY_PERIOD_MIN = 54;
inline constexpr uint16_t FREQUENCY_PERIOD_MAX = 908;
inline constexpr uint16_t FREQUENCY_ENTRIES = FREQUENCY_PERIOD_MAX - FREQUENCY_PERIOD_MIN + 1;

// The card's DMA latch code for each PC channel 0 to 7 (0: a channel the card cannot use).
extern const uint8_t DMA_CARD_LATCH_CODES[8];

// ---- records ------------------------------------------------------------------------------
// Where the card is and how samples reach it.
struct GusCard {
    uint16_t port_base = 0x220;
    uint16_t codec_port = 0x32C;  // port_base + 10Ch
    uint8_t dma_channel = 1;      // 0 = samples go up by port writes
};

struct GusSettings {
    uint8_t timer_source = 0;  // 0 = CMOS real-time clock, 1 = PIT
    uint8_t start_order = 0;
    uint8_t master_volume = 255;
    uint8_t music_volume = 255;
    uint8_t extra_volume = 255;
    uint8_t extra_scale = 255;  // kept and never used by playback
};

struct GusSample {
    uint32_t address = 0;  // in card memory; 0 for an empty sample
    uint16_t length = 0;   // bytes
    uint16_t volume = 0;   // 0 to 64
    uint16_t finetune = 0;
    uint16_t loop_start = 0;   // bytes
    uint16_t loop_length = 0;  // bytes
};

struct GusChannel {
    uint32_t sample_address = 0;
    uint16_t frequency = 0;  // written to the voice at the next apply stage
    uint16_t volume = 0;     // 0 to 64
    uint16_t previous_volume = 0;
    uint16_t finetune = 0;
    uint16_t loop_start = 0;
    uint16_t loop_length = 0;
    uint16_t end_offset = 0;
    uint16_t period = 0;
    uint8_t effect = 0;
    uint8_t effect_param = 0;
    uint8_t vibrato_pos = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_speed = 0;  // in the high nibble
    uint16_t porta_target = 0;
    uint8_t porta_speed = 0;
    uint16_t tick_in_row = 0;
    uint8_t sample = 0;
    uint8_t previous_sample = 0;
    uint16_t arpeggio_periods[3] = {};
    uint16_t arpeggio_phase = 0;
    uint8_t trigger = TRIGGER_NONE;
    uint8_t pan = 0;  // high nibble: written to the voice; low nibble: wanted
    uint16_t voice_mode = VOICE_PLAY_ONCE;
    uint16_t start_offset = 0;
    uint16_t row_offset = 0;  // of the channel's next cell in the column store
};

struct GusSong {
    uint16_t channel_count = 4;
    uint8_t song_length = 0;
    uint8_t restart_order = 0;
    uint16_t order_position = 0;  // low byte used
    uint16_t row = 0;
    uint16_t break_row = 0;
    uint16_t speed = 0;
    uint16_t tick_countdown = 0;
    uint16_t tempo_bpm = TEMPO_START_BPM;
    uint32_t tempo_increment = 0;
    uint32_t tempo_accumulator = 0;
    uint8_t song_end = 0;
    uint8_t music_scale = 255;
    uint8_t output_flags = 0;
};

// The patterns as loaded: distinct channel columns of raw file cells, and which column each
// channel plays at each order position.
struct GusPatterns {
    uint8_t* column_store = nullptr;  // column_count x 256 bytes
    uint16_t column_count = 0;
    uint8_t column_map[MAX_CHANNELS][ORDER_COUNT] = {};
    uint8_t order_list[ORDER_COUNT] = {};
};

// DOS blocks the player holds, 0 = none.
struct GusMemory {
    uint16_t column_store_segment = 0;
    uint16_t scratch_segment = 0;
    uint16_t upload_segment = 0;
};

struct GusHandler {
    uint16_t stage_counter = 0;
    pc::FarPtr saved_vector = 0;
    uint8_t pit_chain_counter = GUS_PIT_CHAIN_INTERVAL;
    bool installed = false;  // gus_install_timer alternates between install and remove
    shared_clock::ClockWriter clock;
};

// Why the last load failed.
enum class GusLoadFailure : uint8_t {
    NONE,
    CANNOT_OPEN,
    OUT_OF_MEMORY,      // a block could not be reserved
    SHORT_HEADER,       // the file ends before the patterns
    SAMPLE_TOO_LONG,    // 32,768 words or more: the byte length does not fit 16 bits
    UNKNOWN_SIGNATURE,  // not one of the six this player reads
    SHORT_PATTERNS,     // the file ends inside the pattern data
    TOO_MANY_COLUMNS,   // more distinct columns than an 8-bit index can address
    CARD_MEMORY_FULL,   // the samples do not fit into the card's memory
};

// The loader's view of the file: front to back through a small read-ahead buffer.
struct ReadAhead {
    uint16_t handle = 0;
    uint8_t bytes[READ_AHEAD_BYTES] = {};
    uint16_t filled = 0;
    uint16_t used = 0;
};

struct GusPlayer {
    GusCard card;
    GusSettings settings;
    GusSong song;
    GusChannel channels[MAX_CHANNELS];
    GusSample samples[SAMPLE_COUNT + 1];  // samples[1] to samples[31]
    GusPatterns patterns;
    GusMemory memory;
    GusHandler handler;
    ReadAhead file;
    uint16_t frequency_table[FREQUENCY_ENTRIES] = {};
    uint32_t upload_address = 0;
    GusLoadFailure load_failure = GusLoadFailure::NONE;
    uint32_t card_bytes_needed = 0;  // by the samples of the last module read
};

// The program's one instance.
extern GusPlayer gus_player;

// ---- card access (the selected voice is the one last given to gus_select_voice) -----------
void gus_reset(const GusCard& card);
// Copies `length` bytes (even) at physical address `source` to card address `address`;
// returns the next free card address. The DMA path writes two bytes past the length.
uint32_t gus_upload(const GusCard& card, uint32_t source, uint16_t length, uint32_t address);
void gus_select_voice(const GusCard& card, uint8_t voice);
void gus_set_position(const GusCard& card, uint32_t address);
void gus_set_end(const GusCard& card, uint32_t address);
void gus_set_loop_start(const GusCard& card, uint32_t address);
void gus_voice_control(const GusCard& card, uint8_t value);
uint16_t gus_read_position(const GusCard& card);
void gus_set_volume(const GusCard& card, uint16_t value);
void gus_ramp_volume(const GusCard& card, uint16_t from, uint16_t to);
void gus_set_frequency(const GusCard& card, uint16_t value);
void gus_set_pan(const GusCard& card, uint8_t value);
void gus_output(const GusCard& card, bool on);
void gus_silence_all(const GusCard& card);
void gus_short_delay(const GusCard& card);
void gus_long_delay(const GusCard& card);
void build_frequency_table(GusPlayer& p);
// frequency_table[period]; periods outside 54 to 908 (only period 0 after a note cut reaches
// them) give 0, a voice that does not advance.
uint16_t frequency_for(const GusPlayer& p, uint16_t period);

// ---- sequencer ----------------------------------------------------------------------------
void gus_set_tempo(GusPlayer& p, uint8_t bpm);
uint8_t find_note_index(uint16_t period);
// The song part of player_start: the frequency table, the song at start_order, tempo 125, and
// every channel's frequency, volume and pan.
void gus_song_start(GusPlayer& p);
void gus_sequencer_tick(GusPlayer& p);

// ---- timer interrupt ------------------------------------------------------------------------
void gus_install_timer(GusPlayer& p);
void gus_timer_handler();  // the interrupt routine, on gus_player
// What the routine does after its clock step and end-of-interrupt: count, add the tempo, and
// run a tick or one of the two stages.
void gus_timer_work(GusPlayer& p);
void gus_ramp_down_stage(GusPlayer& p);
void gus_apply_stage(GusPlayer& p);

// ---- loader -------------------------------------------------------------------------------
// Loads the module into p and its samples into the card. On failure p.load_failure says why;
// nothing has been written to the card.
bool gus_load(GusPlayer& p, const char* file_name);
// One line saying why the last load failed, for tools.
std::string gus_load_failure_text(const GusPlayer& p);

}  // namespace ultrasound
