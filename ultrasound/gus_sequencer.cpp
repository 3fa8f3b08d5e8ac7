// The UltraSound player's sequencer: once per tick it reads a row of every channel or runs
// the effects of the current row. It only fills in the channel records; the timer's two
// stages put them on the card.
#include "module/effects.h"
#include "module/format.h"
#include "ultrasound/gus_player.h"

namespace ultrasound {

namespace {

using module::PERIOD_TABLE;
namespace effect = module::effect;
namespace extended = module::extended;

// Index of the highest note in a period row, which has the lowest period. Arpeggio and the note
// search both stop here so that no index runs past the row.
constexpr uint8_t LAST_NOTE = 47;
// Compared with the raw parameter byte, whose two digits are read as decimal: 63h stands for row
// 63.
constexpr uint8_t BREAK_ROW_PARAM_MAX = 0x63;

using Cell = module::FileCell;

using module::high_nibble;
using module::is_e_command;
using module::low_nibble;

// A break row above 63 makes the channels read one row past their column; those cells come
// from the bytes that follow in the store, and past the store's end a cell is empty.
Cell read_cell(const GusPlayer& p, uint16_t offset) {
    // Kept in 32 bits because a full store of 256 columns is 65,536 bytes, which would become 0 in
    // 16 bits and make every cell empty.
    const uint32_t store_bytes = uint32_t(p.patterns.column_count) * COLUMN_BYTES;
    if (!p.patterns.column_store || uint32_t(offset) + 4 > store_bytes) return Cell{0, 0, 0, 0};
    return module::decode_file_cell(p.patterns.column_store + offset);
}

// Finetune bytes above 15 have no row; their low nibble picks one.
const module::PeriodRow& period_row(const GusChannel& ch) {
    return PERIOD_TABLE[ch.finetune & 0x0F];
}
uint16_t lowest_period(const GusChannel& ch) {
    return period_row(ch)[LAST_NOTE];
}
uint16_t highest_period(const GusChannel& ch) {
    return period_row(ch)[0];
}

// The limits are the first and last notes of the channel's own finetune row, so they move with the
// sample. The signed 32-bit argument lets a slide below zero arrive as a negative number instead
// of wrapping to a huge period.
uint16_t clamp_period(const GusChannel& ch, int32_t period) {
    if (period < lowest_period(ch)) return lowest_period(ch);
    if (period > highest_period(ch)) return highest_period(ch);
    return uint16_t(period);
}

// Callers add and subtract in signed 32 bits first: 3 - 5 arrives as -2 and gives 0, 60 + 8 gives
// 64.
uint16_t clamp_volume(int32_t volume) {
    if (volume < 0) return 0;
    if (volume > 64) return 64;
    return uint16_t(volume);
}

void pitch_from_period(GusPlayer& p, GusChannel& ch) {
    ch.frequency = frequency_for(p, ch.period);
}

// ---- the rules every effect builds on ----------------------------------------------------

void start_the_note(GusPlayer& p, GusChannel& ch) {
    // The note comes from porta_target, where read_row puts it beforehand. That lets a delayed
    // note use the same path several ticks later, and leaves a following tone portamento with no
    // distance to cover until a new target is set.
    ch.trigger = TRIGGER_NOTE;
    ch.vibrato_pos = 0;
    ch.period = ch.porta_target;
    pitch_from_period(p, ch);
}

// Moves the period towards the target from either side and stops exactly on it. From 500 to 480 at
// speed 16 the period goes to 484 and then 480, not 468.
void tone_portamento(GusPlayer& p, GusChannel& ch, uint8_t speed) {
    int32_t period = ch.period;
    if (period < ch.porta_target) {
        period += speed;
        if (period > ch.porta_target) period = ch.porta_target;
    } else if (period > ch.porta_target) {
        period -= speed;
        if (period < ch.porta_target) period = ch.porta_target;
    }
    ch.period = uint16_t(period);
    pitch_from_period(p, ch);
}

// The phase moves before it is used; the second half of the cycle raises the period.
void vibrato(GusPlayer& p, GusChannel& ch, uint8_t speed, uint8_t depth) {
    // The 8-bit position wraps by itself at the end of a cycle. Bits 2 to 6 pick the table entry
    // and bit 7 the half of the wave; speed 8 adds 32 a tick, so a cycle takes 8 ticks.
    ch.vibrato_pos = uint8_t(ch.vibrato_pos + 4 * speed);
    const uint8_t v = GUS_VIBRATO_TABLE[(ch.vibrato_pos >> 2) & 31];
    const int32_t delta = (v * depth) >> 7;
    const int32_t period = (ch.vibrato_pos & 0x80) ? ch.period + delta : ch.period - delta;
    // Only the frequency changes. The period keeps the undisturbed note, so the swing does not add
    // up from tick to tick.
    ch.frequency = frequency_for(p, clamp_period(ch, period));
}

// Both nibbles count here, unlike the plain volume slide in tick_action, where a non-zero high
// nibble hides the low one: 53h gives +2 here and +5 there.
void volume_slide_by_difference(GusChannel& ch, uint8_t param) {
    ch.volume = clamp_volume(int32_t(ch.volume) + high_nibble(param) - low_nibble(param));
}

// ---- row actions ----------------------------------------------------------------------------

void arpeggio_row(GusChannel& ch) {
    // Works from the channel's current period, so read_row must have started the row's note first.
    // Parameter 37h prepares the note itself, 3 notes up and 7 notes up; from note 45 both upper
    // ones stop at 47.
    const uint8_t i = find_note_index(ch.period);
    const module::PeriodRow& row = period_row(ch);
    const uint8_t x = high_nibble(ch.effect_param), y = low_nibble(ch.effect_param);
    ch.arpeggio_periods[0] = row[i];
    ch.arpeggio_periods[1] = row[i + x > LAST_NOTE ? LAST_NOTE : i + x];
    ch.arpeggio_periods[2] = row[i + y > LAST_NOTE ? LAST_NOTE : i + y];
}

void tone_portamento_row(GusChannel& ch) {
    // A zero parameter means the last speed again. It is written back into effect_param because
    // tick_action passes that field on as the speed.
    if (ch.effect_param != 0) ch.porta_speed = ch.effect_param;
    ch.effect_param = ch.porta_speed;
}

void vibrato_row(GusChannel& ch) {
    const uint8_t param = ch.effect_param;
    // Each nibble is remembered separately, and a zero nibble keeps its old value. After 83h, a
    // parameter of A0h becomes A3h: new speed, old depth.
    if (low_nibble(param) != 0) ch.vibrato_depth = low_nibble(param);
    if (high_nibble(param) != 0) ch.vibrato_speed = uint8_t(param & 0xF0);
    ch.effect_param = uint8_t(ch.vibrato_speed | ch.vibrato_depth);
}

// Without sample data (end_offset 0) there is nowhere to move to: the offset stays 0 rather
// than wrap round to FFFFh, which would play the card memory beside the sample.
void sample_offset_row(GusChannel& ch) {
    // The parameter counts blocks of 256 bytes, so 12h starts at byte 4,608. An offset at or past
    // the end is moved back to the last byte before end_offset, which for a looped sample may be
    // the loop's end.
    ch.start_offset = uint16_t(ch.effect_param << 8);
    if (ch.start_offset >= ch.end_offset)
        ch.start_offset = ch.end_offset == 0 ? 0 : uint16_t(ch.end_offset - 1);
}

void position_jump_row(GusSong& song, uint8_t param) {
    // row_tick adds 1 after all channels have been read, so 63 becomes 64 and the next row tick
    // starts a pattern. The other channels still read this row, since each goes by its own
    // row_offset.
    song.row = ROWS_PER_PATTERN - 1;
    song.order_position = uint16_t((song.order_position & 0xFF00) | param);
}

void pattern_break_row(GusSong& song, uint8_t param) {
    song.row = ROWS_PER_PATTERN - 1;
    const uint8_t b = param > BREAK_ROW_PARAM_MAX ? BREAK_ROW_PARAM_MAX : param;
    // A low digit of A to F is not rejected, so the result can pass 63: 5Fh gives 50 + 15 = 65.
    // The order position is left alone, as start_next_pattern has already moved it to the next
    // entry.
    song.break_row = uint16_t(10 * high_nibble(b) + low_nibble(b));
}

void extended_row(GusPlayer& p, GusChannel& ch) {
    const uint8_t y = low_nibble(ch.effect_param);
    switch (high_nibble(ch.effect_param)) {
        case extended::FINE_PORTAMENTO_UP:
            ch.period = clamp_period(ch, int32_t(ch.period) - y);
            pitch_from_period(p, ch);
            break;
        case extended::FINE_PORTAMENTO_DOWN:
            ch.period = clamp_period(ch, int32_t(ch.period) + y);
            pitch_from_period(p, ch);
            break;
        case extended::SET_PAN:
            // The low nibble is the wanted position. The high nibble must survive, as it records
            // what the voice was last given.
            ch.pan = uint8_t((ch.pan & 0xF0) | y);
            break;
        case extended::FINE_VOLUME_UP:
            ch.volume = clamp_volume(int32_t(ch.volume) + y);
            break;
        case extended::FINE_VOLUME_DOWN:
            ch.volume = clamp_volume(int32_t(ch.volume) - y);
            break;
        default:
            break;
    }
}

void speed_or_tempo_row(GusPlayer& p, uint8_t param) {
    // A speed of 0 would be loaded into the countdown, and the next decrement would wrap it to
    // 65,535 ticks.
    if (param == 0) return;
    if (param < 32) {
        p.song.speed = param;
        // row_tick loaded the countdown with the old speed before reading the channels, so it is
        // set again for the new speed to hold from this row on.
        p.song.tick_countdown = param;
    } else {
        gus_set_tempo(p, param);
    }
}

void row_action(GusPlayer& p, GusChannel& ch) {
    switch (ch.effect) {
        case effect::ARPEGGIO:
            arpeggio_row(ch);
            break;
        case effect::TONE_PORTAMENTO:
            tone_portamento_row(ch);
            break;
        case effect::VIBRATO:
            vibrato_row(ch);
            break;
        case effect::SAMPLE_OFFSET:
            sample_offset_row(ch);
            break;
        case effect::POSITION_JUMP:
            position_jump_row(p.song, ch.effect_param);
            break;
        case effect::SET_VOLUME:
            ch.volume = clamp_volume(ch.effect_param);
            break;
        case effect::PATTERN_BREAK:
            pattern_break_row(p.song, ch.effect_param);
            break;
        case effect::EXTENDED:
            extended_row(p, ch);
            break;
        case effect::SET_SPEED:
            speed_or_tempo_row(p, ch.effect_param);
            break;
        default:
            break;  // 1, 2, 5, 6, 7, 8 and A act on the ticks, or not at all
    }
}

// ---- tick actions ---------------------------------------------------------------------------

void extended_tick(GusPlayer& p, GusChannel& ch) {
    const uint8_t y = low_nibble(ch.effect_param);
    // effect_tick counts before it calls, so the first value seen here is 1 and y = 0 never
    // matches. A y not below the speed is not reached either: at speed 6 the ticks are 1 to 5, and
    // a note delayed by 6 stays silent.
    if (ch.tick_in_row != y) return;
    switch (high_nibble(ch.effect_param)) {
        case extended::RETRIGGER:  // every y ticks
            // Counting starts afresh, which makes the retrigger repeat: with y = 3 and speed 7 it
            // fires on ticks 3 and 6.
            ch.tick_in_row = 0;
            ch.trigger = TRIGGER_NOTE;
            break;
        case extended::NOTE_CUT:  // the voice stops advancing, its volume stays
            ch.period = 0;
            ch.frequency = 0;
            break;
        case extended::NOTE_DELAY:
            start_the_note(p, ch);
            break;
        default:
            break;
    }
}

void tick_action(GusPlayer& p, GusChannel& ch) {
    const uint8_t param = ch.effect_param;
    switch (ch.effect) {
        case effect::ARPEGGIO:
            // The stored period is left alone, so only the frequency follows the three notes. The
            // phase is already 1 on the first effect tick, because the row tick itself played
            // phase 0.
            if (param != 0) ch.frequency = frequency_for(p, ch.arpeggio_periods[ch.arpeggio_phase]);
            break;
        case effect::PORTAMENTO_UP:
            ch.period = clamp_period(ch, int32_t(ch.period) - param);
            pitch_from_period(p, ch);
            break;
        case effect::PORTAMENTO_DOWN:
            ch.period = clamp_period(ch, int32_t(ch.period) + param);
            pitch_from_period(p, ch);
            break;
        case effect::TONE_PORTAMENTO:
            tone_portamento(p, ch, param);
            break;
        case effect::VIBRATO:
            vibrato(p, ch, high_nibble(param), low_nibble(param));
            break;
        case effect::TONE_PORTAMENTO_VOLUME_SLIDE:
            volume_slide_by_difference(ch, param);
            tone_portamento(p, ch, ch.porta_speed);
            break;
        case effect::VIBRATO_VOLUME_SLIDE:
            volume_slide_by_difference(ch, param);
            // The parameter belongs to the volume slide here, so speed and depth come from the
            // remembered vibrato values; the speed is stored in the high nibble and has to be
            // shifted down.
            vibrato(p, ch, high_nibble(ch.vibrato_speed), ch.vibrato_depth);
            break;
        case effect::VOLUME_SLIDE:
            if (high_nibble(param) != 0)
                ch.volume = clamp_volume(int32_t(ch.volume) + high_nibble(param));
            else
                ch.volume = clamp_volume(int32_t(ch.volume) - low_nibble(param));
            break;
        case effect::EXTENDED:
            extended_tick(p, ch);
            break;
        default:
            break;
    }
}

// ---- ticks ----------------------------------------------------------------------------------

void take_the_sample(GusPlayer& p, GusChannel& ch, uint8_t number) {
    // Volume, finetune and loop change at once, even when the cell has no note or delays it. The
    // caller has to check the number, as it indexes samples directly.
    const GusSample& s = p.samples[number];
    ch.previous_sample = ch.sample;
    ch.sample = number;
    ch.volume = s.volume;
    ch.trigger = TRIGGER_SAMPLE;
    ch.sample_address = s.address;
    ch.finetune = s.finetune;
    ch.voice_mode = VOICE_PLAY_ONCE;
    ch.end_offset = s.length;
    ch.loop_start = s.loop_start;
    ch.loop_length = s.loop_length;
    // A sample with no data has no loop, whatever its header says: the loop would lie in the
    // card memory beside it.
    if (ch.loop_length > 2 && s.length != 0) {
        ch.voice_mode = VOICE_PLAY_LOOP;
        // A loop that fits ends the sample at the loop's end: with 1,000 bytes, start 600 and
        // length 300 give 900. With length 500 the sum passes the data, and the end stays at
        // 1,000.
        if (uint32_t(ch.loop_start) + ch.loop_length <= s.length)
            ch.end_offset = uint16_t(ch.loop_start + ch.loop_length);
    }
}

void start_next_pattern(GusPlayer& p) {
    GusSong& song = p.song;
    // The song has run out, or a jump went past its length. With length 10, a restart order of 4
    // continues there, while 127 is no valid order: the song end is flagged and play goes on from
    // order 0.
    if ((song.order_position & 0xFF) >= song.song_length) {
        if (song.restart_order < song.song_length) {
            song.order_position = song.restart_order;
        } else {
            song.song_end = SONG_END;
            song.order_position = 0;
        }
        song.speed = SPEED_START;
        // Needed besides the speed, since row_tick has already loaded the countdown with the old
        // one.
        song.tick_countdown = SPEED_START;
        gus_set_tempo(p, TEMPO_START_BPM);
        song.tempo_accumulator = 0;
    }
    // The map has 128 positions; a song length byte above 128 would reach past it.
    const uint8_t position = uint8_t(song.order_position & (ORDER_COUNT - 1));
    for (uint16_t c = 0; c < song.channel_count && c < MAX_CHANNELS; ++c) {
        p.channels[c].row_offset =
            uint16_t(p.patterns.column_map[c][position] * COLUMN_BYTES + song.break_row * 4);
    }
    // A break row is used once and then cleared, so the pattern after this one starts at row 0
    // again. The order position already points at the next entry while this pattern plays.
    song.row = song.break_row;
    song.order_position = uint16_t(song.order_position + 1);
    song.break_row = 0;
}

void read_row(GusPlayer& p, GusChannel& ch) {
    // Taken before the cell can change the volume, so the record holds the levels before and after
    // this tick.
    ch.previous_volume = ch.volume;
    const Cell cell = read_cell(p, ch.row_offset);
    // Sample numbers above 31 name no sample record and are taken as none.
    if (cell.sample != 0 && cell.sample <= SAMPLE_COUNT) take_the_sample(p, ch, cell.sample);

    const bool delayed =
        is_e_command(cell.effect, cell.param, extended::NOTE_DELAY) && low_nibble(cell.param) != 0;
    if (cell.period != 0) {
        // The file's period only identifies the nearest note; the pitch is that note in the
        // channel's finetune row. The sample must therefore be taken first, so that its finetune
        // is the one used.
        ch.porta_target = period_row(ch)[find_note_index(cell.period)];
        if (delayed)
            ch.trigger = TRIGGER_NONE;  // the note waits for its tick
        else if (!module::is_tone_portamento(cell.effect))
            start_the_note(p, ch);
    }
    ch.arpeggio_phase = 0;
    ch.effect = cell.effect;
    ch.effect_param = cell.param;
    const bool cut_or_delay = is_e_command(cell.effect, cell.param, extended::NOTE_CUT) ||
                              is_e_command(cell.effect, cell.param, extended::NOTE_DELAY);
    // Effects from tremolo upwards return the frequency to the stored period, which removes a
    // shift left by vibrato or arpeggio. Cut and delay rows keep the current frequency until their
    // tick.
    if (cell.effect >= effect::TREMOLO && !cut_or_delay) pitch_from_period(p, ch);
    // Runs after the sample and note are in place: sample offset needs the new end_offset and
    // arpeggio the new period.
    row_action(p, ch);
    ch.row_offset = uint16_t(ch.row_offset + 4);
    ch.tick_in_row = 0;
}

void row_tick(GusPlayer& p) {
    GusSong& song = p.song;
    // Loaded before the rows are read, because a speed effect or a song restart below may replace
    // it.
    song.tick_countdown = song.speed;
    if (song.row >= ROWS_PER_PATTERN) start_next_pattern(p);
    for (uint16_t c = 0; c < song.channel_count && c < MAX_CHANNELS; ++c)
        read_row(p, p.channels[c]);
    song.row = uint16_t(song.row + 1);
}

void effect_tick(GusPlayer& p) {
    for (uint16_t c = 0; c < p.song.channel_count && c < MAX_CHANNELS; ++c) {
        GusChannel& ch = p.channels[c];
        ch.previous_volume = ch.volume;
        // Both counters move before the effect runs, and also for cells without an effect, which
        // the test below skips.
        ch.tick_in_row = uint16_t(ch.tick_in_row + 1);
        ch.arpeggio_phase = uint16_t((ch.arpeggio_phase + 1) % 3);
        if (ch.effect == effect::ARPEGGIO && ch.effect_param == 0) continue;
        tick_action(p, ch);
    }
}

}  // namespace

void gus_set_tempo(GusPlayer& p, uint8_t bpm) {
    p.song.tempo_bpm = bpm;
    const uint32_t ticks_per_second = module::whole_ticks_per_second(bpm);
    // The increment is a fraction of 2^32 per timer interrupt: for 50 ticks a second, a 32-bit sum
    // of it overflows 50 times a second. The shift needs 64 bits.
    p.song.tempo_increment = uint32_t((uint64_t(ticks_per_second) << 32) / TIMER_RATE);
}

// Binary search for the nearest note of finetune row 0; ties go to the higher note.
uint8_t find_note_index(uint16_t period) {
    // Periods fall as the index rises, so a period below t[m] means a higher note. Out-of-range
    // values end at the edges: one above the first entry gives 0, and period 0 gives 47.
    const module::PeriodRow& t = PERIOD_TABLE[0];
    uint8_t lo = 0, hi = module::NOTES_PER_ROW;
    for (;;) {
        const uint8_t m = uint8_t((lo + hi) / 2);
        if (m == 0) return 0;
        if (m == LAST_NOTE) return LAST_NOTE;
        if (period < t[m]) {
            lo = m;
            continue;
        }
        hi = m;
        if (period < t[m - 1]) return (t[m - 1] - period >= period - t[m]) ? m : uint8_t(m - 1);
    }
}

void gus_song_start(GusPlayer& p) {
    build_frequency_table(p);
    GusSong& song = p.song;
    song.song_end = 0;
    // One past the last row, so the first row tick goes through start_next_pattern, which also
    // deals with a start order beyond the song's length.
    song.row = ROWS_PER_PATTERN;
    song.order_position = p.settings.start_order;
    song.speed = SPEED_START;
    song.tick_countdown = 1;  // the first tick reads the first row
    for (uint16_t c = 0; c < song.channel_count && c < MAX_CHANNELS; ++c) {
        GusChannel& ch = p.channels[c];
        ch.frequency = 0;
        ch.volume = 0;
        ch.pan = uint8_t(pan_table[c] << 4 | pan_table[c]);
    }
    gus_set_tempo(p, TEMPO_START_BPM);
    song.tempo_accumulator = 0;
    p.handler.stage_counter = 20;  // no stage runs before the first tick
}

void gus_sequencer_tick(GusPlayer& p) {
    // Speed 6 gives one row tick followed by five effect ticks. The countdown must not be 0 on
    // entry, or it wraps to 65,535.
    p.song.tick_countdown = uint16_t(p.song.tick_countdown - 1);
    if (p.song.tick_countdown != 0)
        effect_tick(p);
    else
        row_tick(p);
}

}  // namespace ultrasound
