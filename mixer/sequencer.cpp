/*
 * Drives the playing song one tick at a time. sequencer_tick counts ticks up to the song's speed,
 * running the per-tick effects until then; after that it reads the next row for every channel, or
 * repeats the current one during a pattern delay, and calls row_end. Each rule works through a
 * Channel: lasting values such as period and volume live in the channel state, and what the mixer
 * plays from is written to the voice. Effects that steer the song only leave rows, flags and
 * counts in the shared song state, which row_end and advance_the_position then consume. song_start
 * has to set up that state before the first tick.
 */
#include "mixer/sequencer.h"

#include "mixer/tempo.h"
#include "module/effects.h"

namespace mixer {

namespace {

namespace effect = module::effect;
namespace extended = module::extended;

// The parts of the state one channel's rules work on.
struct Channel {
    // All three are references, so a Channel can be passed by value and the rules still write to
    // the one Playback.
    Playback& p;
    ChannelState& ch;
    MixVoice& voice;
};

Channel channel(Playback& p, uint8_t c) {
    return Channel{p, p.channels[c], p.voices[c]};
}

bool is_e_command(const ChannelState& ch, uint8_t command) {
    return module::is_e_command(ch.effect, ch.param, command);
}

// ---- rules used by every effect -------------------------------------------------------------

void set_pitch_from(Channel c, uint16_t period) {
    // Only the voice's pitch changes, never the channel's period. Arpeggio, vibrato and glissando
    // can therefore bend the sound and later return to the period as its centre.
    c.voice.pitch = period;
}

// A sample number without a note, and the restart, put the current sample's bounds on a voice
// that may still be playing another sample's data. Bounds are cut to the data the voice has;
// a loop left too short to hold a sample pair is dropped, so the mixer's loop jump always
// lands inside the data and always makes progress.
void keep_voice_within_its_data(MixVoice& v) {
    if (v.end > v.data_length) v.end = v.data_length;
    if (v.loop_end > v.data_length) v.loop_end = v.data_length;
    // Example: with 100 bytes of data and a loop from 99 to 150, the end is cut to 100, and 99 + 2
    // > 100 drops the loop. A loop_end of 0 is how the mixer knows a voice has no loop.
    if (v.loop_end != 0 && uint32_t(v.loop_start) + 2 > v.loop_end) {
        v.loop_start = 0;
        v.loop_end = 0;
    }
}

// The sound that is playing ends now: the mixer goes on at the loop start, or falls silent.
void end_the_playing_sound(MixVoice& v) {
    v.position = v.end;
}

// ---- row start ----------------------------------------------------------------------------

void take_the_sample(Channel c, uint8_t sample_number) {
    // The voice keeps its data pointer and position here, so a sample number without a note
    // changes volume and bounds but not the sound being played. The number indexes the table
    // unchecked; row_start lets through only 1 to SAMPLE_COUNT.
    const SampleInfo& s = c.p.module.samples[sample_number];
    c.ch.sample_number = sample_number;
    c.ch.sample_data = s.data;
    c.ch.sample_length = s.length;
    c.ch.volume = s.volume;
    c.ch.finetune = s.finetune;
    c.ch.output_volume = s.volume;
    if (s.loop_length >= LOOP_BYTES_MIN) {
        // The channel keeps the bounds uncut, while the voice's copy may be shortened below. A
        // later note on this sample takes them from the channel.
        c.ch.loop_start = s.loop_start;
        c.ch.loop_length = s.loop_length;
        c.voice.loop_start = s.loop_start;
        c.voice.loop_end = uint16_t(s.loop_start + s.loop_length);
        c.voice.end = c.voice.loop_end;
    } else {
        // The voice's end stays: a sound without loop plays on to its own end.
        c.ch.loop_start = 0;
        c.ch.loop_length = 0;
        c.voice.loop_start = 0;
        c.voice.loop_end = 0;
    }
    keep_voice_within_its_data(c.voice);
}

void start_the_note(Channel c) {
    // Bit 2 of each nibble of wave_control lets the waveform run on across notes: 0x04 for the
    // vibrato in the low nibble, 0x40 for the tremolo in the high one. When it is clear, a new
    // note starts the cycle again.
    if ((c.ch.wave_control & 0x04) == 0) c.ch.vibrato_pos = 0;
    if ((c.ch.wave_control & 0x40) == 0) c.ch.tremolo_pos = 0;
    c.voice.data = c.ch.sample_data;
    c.voice.data_length = c.ch.sample_length;
    c.voice.position = 0;
    c.voice.fraction = 0;
    // The first pass runs to the sample's full length even with a loop; the mixer takes loop_end
    // as the end only once that pass is over. A 2000-byte sample looping from 500 to 1500 plays 0
    // to 1999 once, then repeats 500 to 1499.
    c.voice.end = c.ch.sample_length;
    // The loop bounds already are the channel's sample's; set again only because they may
    // have been cut to fit the sample that was playing before.
    c.voice.loop_start = c.ch.loop_start;
    c.voice.loop_end = uint16_t(c.ch.loop_start + c.ch.loop_length);
    keep_voice_within_its_data(c.voice);
    set_pitch_from(c, c.ch.period);
}

void tone_portamento_setup(Channel c) {
    // The note field holds the file's period, not a note code.
    uint8_t i = note_search(c.ch.finetune, c.ch.note);
    // Finetunes 8 to 15 aim one table entry earlier than the search found, except at the first
    // entry, where the index would wrap below 0.
    if ((c.ch.finetune & 0x08) != 0 && i > 0) i -= 1;
    c.ch.porta_target = PERIOD_TABLE[c.ch.finetune][i];
    c.ch.porta_direction = 0;
    // A target of 0 means that no slide is running, which is what slide tests first. Direction 0
    // raises the period toward the target, direction 1 lowers it.
    if (c.ch.porta_target == c.ch.period) {
        c.ch.porta_target = 0;
    } else if (c.ch.porta_target < c.ch.period) {
        c.ch.porta_direction = 1;
    }
}

// ---- effects shared by tick 0 and the other ticks ----------------------------------------

void portamento_up(Channel c) {
    // The mask is 0xFF for a normal slide, which uses the whole parameter. e_command sets it to
    // 0x0F just before a fine slide, so that only the low nibble counts, and it is put back at
    // once so the next slide on any channel is not cut.
    const uint8_t amount = c.ch.param & c.p.song.fine_slide_mask;
    c.p.song.fine_slide_mask = 0xFF;
    c.ch.period = uint16_t(c.ch.period - amount);
    // The comparison is signed because the subtraction may wrap: 113 - 255 becomes 65394, which
    // reads as -142 and is still caught as below the minimum.
    if (int16_t(c.ch.period) < int16_t(PERIOD_MIN)) c.ch.period = PERIOD_MIN;
    set_pitch_from(c, c.ch.period);
}

void portamento_down(Channel c) {
    const uint8_t amount = c.ch.param & c.p.song.fine_slide_mask;
    c.p.song.fine_slide_mask = 0xFF;
    c.ch.period = uint16_t(c.ch.period + amount);
    if (int16_t(c.ch.period) >= int16_t(PERIOD_MAX)) c.ch.period = PERIOD_MAX;
    set_pitch_from(c, c.ch.period);
}

void restart(Channel c) {
    // The data pointer and pitch stay as they are, so this replays whatever data the voice holds,
    // with the channel's bounds cut to fit it.
    c.voice.position = 0;
    c.voice.fraction = 0;
    c.voice.end = c.ch.sample_length;
    c.voice.loop_start = c.ch.loop_start;
    c.voice.loop_end = uint16_t(c.ch.loop_start + c.ch.loop_length);  // 0 without a loop
    keep_voice_within_its_data(c.voice);
}

void start_the_delayed_note(Channel c) {
    // The data and its length must be in place before restart, which cuts the bounds to the length
    // the voice has at that moment.
    c.voice.data = c.ch.sample_data;
    c.voice.data_length = c.ch.sample_length;
    restart(c);
    set_pitch_from(c, c.ch.period);
}

void pattern_loop(Channel c, uint8_t y) {
    SongState& s = c.p.song;
    if (y == 0) {
        // row_end has not moved the row on yet, so this is the row that holds the command.
        c.ch.loop_row = s.row;
        return;
    }
    bool jump;
    // A count of 0 means the loop is being met for the first time. With y = 2 the count goes 2
    // (jump), 1 (jump), 0 (go on), so the section is heard three times in all.
    if (c.ch.loop_count == 0) {
        c.ch.loop_count = y;
        jump = true;
    } else {
        c.ch.loop_count -= 1;
        jump = c.ch.loop_count != 0;
    }
    if (jump) {
        // The jump itself is made by row_end in this same tick. The loop row and count belong to
        // the channel, but break_row is shared, so the last channel to write it decides.
        s.break_row = c.ch.loop_row;
        s.loop_jump_flag = 1;
    }
}

void fine_volume_up(Channel c, uint8_t y) {
    const unsigned v = unsigned(c.ch.volume) + y;
    c.ch.volume = uint8_t(v > VOLUME_MAX ? VOLUME_MAX : v);
    c.ch.output_volume = c.ch.volume;
}

void fine_volume_down(Channel c, uint8_t y) {
    c.ch.volume = c.ch.volume > y ? uint8_t(c.ch.volume - y) : 0;
    c.ch.output_volume = c.ch.volume;
}

void note_cut(Channel c) {
    // Only the volume goes to 0; the voice keeps its data and position, so a later volume command
    // can bring the sound back.
    c.ch.volume = 0;
    c.ch.output_volume = 0;
}

void glissando_control(Channel c, uint8_t y) {
    c.ch.glissando = uint8_t((c.ch.glissando & 0xF0) | y);
}

void set_vibrato_waveform(Channel c, uint8_t y) {
    c.ch.wave_control = uint8_t((c.ch.wave_control & 0xF0) | y);
}

void set_tremolo_waveform(Channel c, uint8_t y) {
    c.ch.wave_control = uint8_t((c.ch.wave_control & 0x0F) | (y << 4));
}

void set_finetune(Channel c, uint8_t y) {
    c.ch.finetune = y;
}

void retrigger(Channel c, uint8_t y) {
    // y = 0 is excluded before the division. Tick 0 also matches, so with y = 3 and speed 6 the
    // sample restarts on ticks 0 and 3.
    if (y != 0 && c.p.song.tick % y == 0) restart(c);
}

void note_delay(Channel c, uint8_t y) {
    // A y at or above the speed is never reached, so the note stays unheard. In a pattern delay
    // the tick comes round again in every repeat, and the note starts again with it.
    if (c.p.song.tick == y && c.ch.note != 0) start_the_delayed_note(c);
}

void pattern_delay(Channel c, uint8_t y) {
    // The extra 1 is used up by row_end in the tick that sets it. With y = 2 the count starts at 3
    // and the row plays three times. The repeats run this command again at tick 0, and without the
    // test for 0 they would refill the count for ever.
    if (c.p.song.pattern_delay_count == 0) c.p.song.pattern_delay = uint8_t(y + 1);
}

// E commands: tick 0 is the row start or tick 0 of a repeated row.
void e_command(Channel c) {
    const uint8_t y = low_nibble(c.ch.param);
    // This runs from both the row start and the per-tick effects, so commands meant to act once
    // per pass of the row test for tick 0. The waveform, glissando and finetune commands just
    // store the same value again.
    const bool tick_zero = c.p.song.tick == 0;
    switch (high_nibble(c.ch.param)) {
        case extended::FINE_PORTAMENTO_UP:
            if (tick_zero) {
                c.p.song.fine_slide_mask = 0x0F;
                portamento_up(c);
            }
            break;
        case extended::FINE_PORTAMENTO_DOWN:
            if (tick_zero) {
                c.p.song.fine_slide_mask = 0x0F;
                portamento_down(c);
            }
            break;
        case extended::GLISSANDO:
            glissando_control(c, y);
            break;
        case extended::VIBRATO_WAVEFORM:
            set_vibrato_waveform(c, y);
            break;
        case extended::SET_FINETUNE:
            set_finetune(c, y);
            break;
        case extended::PATTERN_LOOP:
            if (tick_zero) pattern_loop(c, y);
            break;
        case extended::TREMOLO_WAVEFORM:
            set_tremolo_waveform(c, y);
            break;
        case extended::RETRIGGER:
            retrigger(c, y);
            break;
        case extended::FINE_VOLUME_UP:
            if (tick_zero) fine_volume_up(c, y);
            break;
        case extended::FINE_VOLUME_DOWN:
            if (tick_zero) fine_volume_down(c, y);
            break;
        case extended::NOTE_CUT:
            if (c.p.song.tick == y) note_cut(c);
            break;
        case extended::NOTE_DELAY:
            note_delay(c, y);
            break;
        case extended::PATTERN_DELAY:
            if (tick_zero) pattern_delay(c, y);
            break;
        default:  // E0y, E8y, EFy do nothing
            break;
    }
}

// ---- tick-0 effects ---------------------------------------------------------------------------

void sample_offset(Channel c) {
    // A parameter of 0 reuses the last offset. The offset counts in 256-byte steps, so 10h starts
    // at byte 4096. row_start runs this after start_the_note, which would otherwise put the
    // position back to 0.
    if (c.ch.param != 0) c.ch.offset_memory = c.ch.param;
    const uint16_t offset = uint16_t(c.ch.offset_memory * 256);
    if (offset < c.voice.end) {
        c.voice.position = offset;
    } else {
        end_the_playing_sound(c.voice);
    }
}

void position_jump(Channel c) {
    SongState& s = c.p.song;
    // One less than the wanted order, because advance_the_position adds 1. For order 0 this stores
    // 255, and (255 + 1) & 127 gives 0 again.
    s.song_position = uint8_t(c.ch.param - 1);
    // The new position starts at row 0, unless a pattern break in a later channel of this row sets
    // break_row afterwards.
    s.break_row = 0;
    s.position_jump_flag = 1;
}

void set_volume(Channel c) {
    c.ch.volume = c.ch.param > VOLUME_MAX ? VOLUME_MAX : c.ch.param;
    c.ch.output_volume = c.ch.volume;
}

void pattern_break(Channel c) {
    SongState& s = c.p.song;
    // The two nibbles are read as decimal digits: 32h means row 32, not 50. Rows past 63 fall back
    // to 0.
    uint8_t r = uint8_t(high_nibble(c.ch.param) * 10 + low_nibble(c.ch.param));
    if (r > 63) r = 0;
    s.break_row = r;
    s.position_jump_flag = 1;
}

void set_speed(Channel c) {
    const uint8_t param = c.ch.param;
    if (param == 0) return;
    // Values 1 to 31 set the ticks per row, values from 32 up set the tempo.
    if (param < 32) {
        c.p.song.speed = param;
        c.p.song.tick = 0;
    } else {
        set_tempo(c.p, param);
    }
}

void tick_zero_effect(Channel c) {
    switch (c.ch.effect) {
        case effect::SAMPLE_OFFSET:
            sample_offset(c);
            break;
        case effect::POSITION_JUMP:
            position_jump(c);
            break;
        case effect::SET_VOLUME:
            set_volume(c);
            break;
        case effect::PATTERN_BREAK:
            pattern_break(c);
            break;
        case effect::EXTENDED:
            e_command(c);
            break;
        case effect::SET_SPEED:
            set_speed(c);
            break;
        default:  // 0xy to 8xx and Axy
            // Undoes a bend left by the previous row's arpeggio or vibrato. The cases above leave
            // the pitch alone, apart from the fine portamentos and a delayed note.
            set_pitch_from(c, c.ch.period);
            break;
    }
}

// ---- per-tick effects -----------------------------------------------------------------------

void arpeggio(Channel c) {
    const uint8_t k = c.p.song.tick % 3;
    if (k == 0) {
        set_pitch_from(c, c.ch.period);
        return;
    }
    // Ticks cycle through the plain note, the high nibble and the low nibble. Parameter 47h on
    // table note 12 sounds notes 12, 16 and 19 in turn.
    const uint8_t n = k == 1 ? high_nibble(c.ch.param) : low_nibble(c.ch.param);
    const PeriodRow& row = PERIOD_TABLE[c.ch.finetune];
    // Periods fall along the row, so the first entry not above the current period is the note
    // being played. If there is none, the pitch stays as it was.
    for (uint8_t i = 0; i < NOTES_PER_ROW; ++i) {
        if (row[i] <= c.ch.period) {
            // A step past the top of the table stays on its last note.
            const uint8_t target = i + n > NOTE_INDEX_MAX ? NOTE_INDEX_MAX : uint8_t(i + n);
            set_pitch_from(c, row[target]);
            return;
        }
    }
}

void slide(Channel c) {
    ChannelState& ch = c.ch;
    if (ch.porta_target == 0) return;
    if (ch.porta_direction == 0) {
        ch.period = uint16_t(ch.period + ch.porta_speed);
        // Reaching or passing the target ends the slide exactly on it: from 200 toward 214 at
        // speed 8 the period goes 208, then 216, which is pulled back to 214. The signed
        // comparison also catches a downward slide that wrapped below 0.
        if (!(int16_t(ch.porta_target) > int16_t(ch.period))) {
            ch.period = ch.porta_target;
            ch.porta_target = 0;
        }
    } else {
        ch.period = uint16_t(ch.period - ch.porta_speed);
        if (!(int16_t(ch.porta_target) < int16_t(ch.period))) {
            ch.period = ch.porta_target;
            ch.porta_target = 0;
        }
    }
    // With glissando on, only the pitch snaps to table notes; the period underneath goes on
    // sliding smoothly.
    if (low_nibble(ch.glissando) != 0) {
        set_pitch_from(c, PERIOD_TABLE[ch.finetune][note_search(ch.finetune, ch.period)]);
    } else {
        set_pitch_from(c, ch.period);
    }
}

void tone_portamento(Channel c) {
    // A parameter of 0 keeps the speed of an earlier row, so a slide can be continued without
    // repeating it.
    if (c.ch.param != 0) {
        c.ch.porta_speed = c.ch.param;
        c.ch.param = 0;
    }
    slide(c);
}

uint8_t waveform_value(uint8_t waveform, uint8_t pos) {
    // A cycle is 256 positions, and the sign bit of pos tells its two halves apart. Each half has
    // 32 steps of 4 positions.
    const uint8_t index = (pos >> 2) & 31;
    switch (waveform & 3) {
        case 0:
            return VIBRATO_TABLE[index];
        case 1:
            // The ramp rises in the first half and falls in the second: position 40 has index 10
            // and gives 80, position 168 has the same index and gives 175.
            return int8_t(pos) > 0 ? uint8_t(index * 8) : uint8_t(255 - index * 8);
        default:
            return 255;
    }
}

uint8_t with_nibbles_of(uint8_t cmd, uint8_t param) {
    // Each nibble that is 0 keeps its remembered value: 48h with parameter 03h becomes 43h.
    if (low_nibble(param) != 0) cmd = uint8_t((cmd & 0xF0) | low_nibble(param));
    if (high_nibble(param) != 0) cmd = uint8_t((cmd & 0x0F) | (param & 0xF0));
    return cmd;
}

void vibrato(Channel c) {
    ChannelState& ch = c.ch;
    const uint8_t v = waveform_value(ch.wave_control, ch.vibrato_pos);
    // The low nibble is the depth: depth 8 at waveform value 255 gives 2040 >> 7 = 15 period
    // units.
    const uint16_t delta = uint16_t((low_nibble(ch.vibrato_cmd) * v) >> 7);
    if (int8_t(ch.vibrato_pos) > 0) {
        set_pitch_from(c, uint16_t(ch.period + delta));
    } else {
        set_pitch_from(c, uint16_t(ch.period - delta));
    }
    // The position wraps at 256 by its 8-bit type. A high nibble of 4 adds 16 per tick, so a full
    // cycle takes 16 ticks.
    ch.vibrato_pos = uint8_t(ch.vibrato_pos + high_nibble(ch.vibrato_cmd) * 4);
}

void tremolo(Channel c) {
    ChannelState& ch = c.ch;
    const uint8_t v = waveform_value(uint8_t(ch.wave_control >> 4), ch.tremolo_pos);
    const int delta = (low_nibble(ch.tremolo_cmd) * v) >> 6;
    // The opposite sign of the vibrato: the first half of a cycle lowers the volume.
    int volume = int8_t(ch.tremolo_pos) > 0 ? ch.volume - delta : ch.volume + delta;
    if (volume < 0) volume = 0;
    if (volume > VOLUME_MAX) volume = VOLUME_MAX;
    // Only the output volume swings; the channel's volume stays as the centre for the next tick.
    ch.output_volume = uint8_t(volume);
    ch.tremolo_pos = uint8_t(ch.tremolo_pos + high_nibble(ch.tremolo_cmd) * 4);
}

void volume_slide(Channel c) {
    const uint8_t x = high_nibble(c.ch.param);
    const uint8_t y = low_nibble(c.ch.param);
    // The upward nibble wins: when both are set, y is ignored.
    if (x != 0) {
        const unsigned v = unsigned(c.ch.volume) + x;
        c.ch.volume = uint8_t(v > VOLUME_MAX ? VOLUME_MAX : v);
    } else {
        c.ch.volume = c.ch.volume > y ? uint8_t(c.ch.volume - y) : 0;
    }
    c.ch.output_volume = c.ch.volume;
}

void per_tick_effect(Channel c) {
    // Tick 0 of a row's first pass does not come here, but tick 0 of a repeat does. At speed 6 a
    // volume slide therefore moves 5 times in the first pass and 6 times in each repeat.
    switch (c.ch.effect) {
        case effect::ARPEGGIO:
            if (c.ch.param == 0) {
                set_pitch_from(c, c.ch.period);
            } else {
                arpeggio(c);
            }
            break;
        case effect::PORTAMENTO_UP:
            portamento_up(c);
            break;
        case effect::PORTAMENTO_DOWN:
            portamento_down(c);
            break;
        case effect::TONE_PORTAMENTO:
            tone_portamento(c);
            break;
        case effect::VIBRATO:
            c.ch.vibrato_cmd = with_nibbles_of(c.ch.vibrato_cmd, c.ch.param);
            vibrato(c);
            break;
        case effect::TONE_PORTAMENTO_VOLUME_SLIDE:
            // The parameter holds the volume slide here, so the portamento uses its stored speed,
            // just as the combined vibrato below uses its stored command.
            slide(c);
            volume_slide(c);
            break;
        case effect::VIBRATO_VOLUME_SLIDE:
            vibrato(c);
            volume_slide(c);
            break;
        case effect::TREMOLO:
            c.ch.tremolo_cmd = with_nibbles_of(c.ch.tremolo_cmd, c.ch.param);
            tremolo(c);
            break;
        case effect::VOLUME_SLIDE:
            volume_slide(c);
            break;
        case effect::EXTENDED:
            e_command(c);
            break;
        default:  // 8xx, 9xx, Bxx, Cxx, Dxy, Fxx leave even the pitch alone
            break;
    }
}

// ---- row start, row end, position advance ---------------------------------------------------

void row_start(Playback& p, uint8_t channel_index, uint8_t position) {
    Channel c = channel(p, channel_index);
    ChannelState& ch = c.ch;
    const uint8_t* column =
        p.module.column_store + size_t(p.module.column_map[channel_index][position]) * COLUMN_BYTES;
    const StoredCell cell = read_cell(column, p.song.row);

    // This tests the previous row's cell, so it has to come before the new one overwrites these
    // fields.
    if (ch.note == 0 && ch.effect == 0 && ch.param == 0) set_pitch_from(c, ch.period);
    ch.note = cell_note(cell);
    ch.effect = cell_effect(cell);
    ch.param = cell.param;

    // Sample numbers above 31 name no sample and are passed over like 0.
    if (cell.sample_number != 0 && cell.sample_number <= SAMPLE_COUNT) {
        take_the_sample(c, cell.sample_number);
    }
    if (ch.note == 0) {
        tick_zero_effect(c);
        return;
    }
    // Done here because the period lookup below needs the new finetune; tick_zero_effect would set
    // it too late.
    if (is_e_command(ch, extended::SET_FINETUNE)) ch.finetune = low_nibble(ch.param);
    // The note only becomes the slide's target; period, position and data stay, so the sound plays
    // on.
    if (module::is_tone_portamento(ch.effect)) {
        tone_portamento_setup(c);
        tick_zero_effect(c);
        return;
    }
    ch.period = PERIOD_TABLE[ch.finetune][note_index(ch.note)];
    // The old sound stops now, and note_delay starts the new one on its tick. The period is
    // already set, and with y = 0 the tick_zero_effect below starts it at once.
    if (is_e_command(ch, extended::NOTE_DELAY)) {
        end_the_playing_sound(c.voice);
    } else {
        start_the_note(c);
    }
    tick_zero_effect(c);
}

void advance_the_position(Playback& p) {
    SongState& s = p.song;
    // break_row is 0 unless a pattern break set it, so running off the last row leads to the top
    // of the next pattern.
    s.row = s.break_row;
    s.break_row = 0;
    s.position_jump_flag = 0;
    s.song_position = uint8_t((s.song_position + 1) & 127);
    if (s.song_position >= p.module.song_length) {
        s.song_position =
            p.module.restart_order < p.module.song_length ? p.module.restart_order : 0;
        s.wrap_due = 1;
    }
}

// The song's last row has played out whole, at its own speed: now the song ends, or goes on
// from the restart position at speed 6 and 125 BPM.
void come_round(Playback& p) {
    SongState& s = p.song;
    s.wrap_due = 0;
    // A restart position outside the song means there is nowhere to go on from, so the player
    // ends. The wrap is counted in either case.
    if (p.module.restart_order >= p.module.song_length) p.player_state = PLAYER_ENDED;
    s.speed = module::SPEED_START;
    s.tick = 0;
    set_tempo(p, module::TEMPO_START_BPM);
    p.tempo_accumulator = 0;
    p.song_wraps += 1;
}

void advance_the_position_when_due(Playback& p) {
    if (p.song.row >= ROWS_PER_PATTERN || p.song.position_jump_flag != 0) advance_the_position(p);
}

void row_end(Playback& p) {
    SongState& s = p.song;
    // This runs in the row's first tick, so during the remaining ticks the song state already
    // names the row to play next.
    s.row += 1;
    if (s.pattern_delay != 0) {
        s.pattern_delay_count = s.pattern_delay;
        s.pattern_delay = 0;
    }
    if (s.pattern_delay_count != 0) {
        s.pattern_delay_count -= 1;
        if (s.pattern_delay_count != 0) s.row -= 1;  // the row is played again
    }
    // Handled after the pattern delay so that the loop's row replaces whatever the delay left.
    // Clearing break_row keeps the next change of position from starting at the loop's row.
    if (s.loop_jump_flag != 0) {
        s.loop_jump_flag = 0;
        s.row = s.break_row;
        s.break_row = 0;
    }
    advance_the_position_when_due(p);
}

void per_tick_effects_of_every_channel(Playback& p) {
    for (uint8_t c = 0; c < p.module.channel_count; ++c) per_tick_effect(channel(p, c));
}

void row_start_of_every_channel(Playback& p) {
    // A Bxx in one channel must not change which cells the later channels of the row read.
    const uint8_t position = p.song.song_position;
    for (uint8_t c = 0; c < p.module.channel_count; ++c) row_start(p, c, position);
}

}  // namespace

void song_start(Playback& p, uint8_t start_order) {
    set_tempo(p, module::TEMPO_START_BPM);
    p.tempo_accumulator = 0;
    p.song = SongState{};
    p.song.speed = module::SPEED_START;
    p.song.song_position = start_order & 127;
    // With a mask of 0 the first portamento would not move the period at all.
    p.song.fine_slide_mask = 0xFF;
    for (ChannelState& ch : p.channels) ch = ChannelState{};
    for (MixVoice& v : p.voices) v = MixVoice{};
}

void sequencer_tick(Playback& p) {
    if (!p.module.loaded) return;
    SongState& s = p.song;
    if (p.player_state == PLAYER_ENDED || p.player_state == PLAYER_HELD) {
        advance_the_position_when_due(p);
        return;
    }
    s.tick += 1;
    if (s.tick < s.speed) {
        per_tick_effects_of_every_channel(p);
        advance_the_position_when_due(p);
        return;
    }
    // A pattern delay's repeats belong to the row: the wrap waits for the last of them.
    if (s.wrap_due != 0 && s.pattern_delay_count == 0) {
        come_round(p);
        if (p.player_state == PLAYER_ENDED) return;
    }
    s.tick = 0;
    // A repeat does not read the cells again, so notes are not started anew; only the running
    // effects are applied.
    if (s.pattern_delay_count != 0) {
        per_tick_effects_of_every_channel(p);
    } else {
        row_start_of_every_channel(p);
    }
    // Comes after every channel has run, so that jumps, breaks and delays from the whole row are
    // known before the row moves.
    row_end(p);
}

}  // namespace mixer
