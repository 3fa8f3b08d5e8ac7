// The player's timer interrupt: the shared clock's step, the tempo accumulator that decides
// on which interrupts a sequencer tick falls, and the two stages that write the voices a few
// interrupts after each tick: fade out what is about to be replaced, then start the new state.
#include "common/pc_access.h"
#include "common/pc_equates.h"
#include "platform/program/pc.h"
#include "ultrasound/gus_card.h"
#include "ultrasound/gus_player.h"

namespace ultrasound {

namespace {

using common::CmosPace;
using common::io_delay;

// A clear bit 0 selects the CMOS clock, a set one the PIT. The handler and remove ask again on
// each call, so the setting has to stay as it was for as long as the handler is installed:
// otherwise remove would put the saved vector back at the wrong interrupt.
bool uses_rtc(const GusPlayer& p) {
    return (p.settings.timer_source & 1) == 0;
}

// The CMOS clock is given an I/O delay after selecting a register and after each access.
uint8_t cmos_read(uint8_t index) {
    return common::read_cmos(index, CmosPace::IO_DELAY);
}

void cmos_write(uint8_t index, uint8_t value) {
    common::write_cmos(index, value, CmosPace::IO_DELAY);
}

// Only the rate bits of register A are replaced; its other bits are read first and written back as
// they were.
void set_rtc_rate() {
    const uint8_t a = cmos_read(common::CMOS_REGISTER_A);
    io_delay();
    cmos_write(common::CMOS_REGISTER_A,
               uint8_t((a & ~common::CMOS_A_RATE_MASK) | common::CMOS_A_RATE_1024_HZ));
    io_delay();
}

// Runs with interrupts off, as gus_install_timer calls it: the source is reprogrammed and, for the
// CMOS clock, unmasked before the vector points at the handler.
void install(GusPlayer& p) {
    const pc::FarPtr handler = pc::far_address(gus_timer_handler);
    if (uses_rtc(p)) {
        set_rtc_rate();
        const uint8_t b = cmos_read(common::CMOS_REGISTER_B);
        io_delay();
        cmos_write(common::CMOS_REGISTER_B,
                   uint8_t((b & ~common::CMOS_B_INTERRUPTS) | common::CMOS_B_PERIODIC));
        io_delay();
        common::set_irq_masked(common::IRQ_RTC, false);
        p.handler.saved_vector = pc::get_vector(common::VECTOR_RTC);
        pc::set_vector(common::VECTOR_RTC, handler);
    } else {
        common::program_pit(common::PIT_DIVISOR_1024_HZ);
        p.handler.saved_vector = pc::get_vector(common::VECTOR_PIT);
        pc::set_vector(common::VECTOR_PIT, handler);
    }
}

// Undoes install for the same source. The CMOS clock keeps its 1024 Hz rate, but its interrupts
// are disabled and its line masked before the old vector returns.
void remove(GusPlayer& p) {
    if (uses_rtc(p)) {
        set_rtc_rate();
        const uint8_t b = cmos_read(common::CMOS_REGISTER_B);
        io_delay();
        cmos_write(common::CMOS_REGISTER_B, uint8_t(b & ~common::CMOS_B_INTERRUPTS));
        io_delay();
        common::set_irq_masked(common::IRQ_RTC, true);
        pc::set_vector(common::VECTOR_RTC, p.handler.saved_vector);
    } else {
        common::program_pit(0);  // 65,536: the BIOS's own rate again
        pc::set_vector(common::VECTOR_PIT, p.handler.saved_vector);
    }
}

bool muted(const GusPlayer& p) {
    return (p.song.output_flags & OUTPUT_MUTED) != 0;
}

// The scale counts in 256ths: volume 48 at scale 128 gives 6144 >> 8 = entry 24. The scaled result
// must not exceed 64, the table's last index. Muting acts only here, so the channels keep their
// own volumes.
uint16_t card_volume(const GusPlayer& p, uint16_t volume) {
    if (muted(p)) return VOLUME_SILENCE;
    return volume_table[(uint32_t(volume) * p.song.music_scale) >> 8];
}

uint16_t channel_count(const GusPlayer& p) {
    return p.song.channel_count < MAX_CHANNELS ? p.song.channel_count : MAX_CHANNELS;
}

// These are the cases in which apply_channel moves the voice to another position. The ramp-down
// stage silences such a voice first, so the jump is not heard as a click.
bool about_to_start(const GusChannel& ch) {
    return ch.trigger == TRIGGER_NOTE ||
           (ch.trigger == TRIGGER_SAMPLE && ch.sample != ch.previous_sample) ||
           (ch.trigger == TRIGGER_NONE && ch.start_offset != 0);
}

// A new sample without a note plays on from the offset the old one had reached. A channel
// that never had a sample has no old offset: the new sample starts from its beginning.
void switch_sample(GusPlayer& p, GusChannel& ch) {
    const GusCard& card = p.card;
    uint16_t q = 0;
    if (ch.previous_sample != 0) {
        // The card's position comes back as its low 16 bits, so the start is cut to match and the
        // subtraction wraps. With a start of 3FF00h and a position of 40010h, 0010h - FF00h gives
        // 0110h.
        const uint16_t old_start = uint16_t(p.samples[ch.previous_sample].address);
        q = uint16_t(gus_read_position(card) - old_start);
    }
    // A new sample with no data has no offset to go on from (end_offset 0 would give FFFFh).
    if (q >= ch.end_offset) q = ch.end_offset == 0 ? 0 : uint16_t(ch.end_offset - 1);
    // An offset already set for this channel takes precedence over the carried one; zero means
    // none was set.
    if (ch.start_offset == 0) ch.start_offset = q;
    gus_set_position(card, ch.sample_address + ch.start_offset);
    gus_set_end(card, ch.sample_address + ch.end_offset);
    gus_set_loop_start(card, ch.sample_address + ch.loop_start);
    gus_voice_control(card, uint8_t(ch.voice_mode));
    gus_short_delay(card);
}

// Works on whichever voice is selected, so the caller selects it first.
void apply_channel(GusPlayer& p, GusChannel& ch) {
    const GusCard& card = p.card;
    // The low nibble is the wanted pan, the high nibble the one last sent. 3Dh sends 13 and
    // becomes DDh, after which nothing is sent until the pan changes.
    const uint8_t wanted = ch.pan & 0x0F;
    if (wanted != (ch.pan >> 4)) {
        gus_set_pan(card, wanted);
        ch.pan = uint8_t(wanted << 4 | wanted);
    }
    // The voice stays stopped here; the second loop of gus_apply_stage starts it. End and loop
    // start are rewritten only for a different sample, since the voice still holds those of the
    // old one.
    if (ch.trigger == TRIGGER_NOTE) {
        gus_voice_control(card, VOICE_STOP);
        gus_short_delay(card);
        gus_set_position(card, ch.sample_address + ch.start_offset);
        if (ch.sample != ch.previous_sample) {
            gus_set_end(card, ch.sample_address + ch.end_offset);
            gus_set_loop_start(card, ch.sample_address + ch.loop_start);
            gus_voice_control(card, VOICE_STOP);
        }
    } else if (ch.trigger == TRIGGER_SAMPLE && ch.sample != ch.previous_sample) {
        switch_sample(p, ch);
    } else if (ch.trigger == TRIGGER_NONE && ch.start_offset != 0) {
        gus_set_position(card, ch.sample_address + ch.start_offset);
    }
    const uint16_t from = card_volume(p, ch.previous_volume);
    const uint16_t to = card_volume(p, ch.volume);
    // A ramp's limits are high bytes only, so two volumes that share one leave nothing to ramp
    // over and the value is written directly.
    if ((from >> 8) == (to >> 8))
        gus_set_volume(card, to);
    else
        gus_ramp_volume(card, from, to);
    gus_set_frequency(card, ch.frequency);
}

}  // namespace

// A toggle: the first call installs, the next removes. Interrupts are off while the source and
// vector change, and on at return whatever the caller had.
void gus_install_timer(GusPlayer& p) {
    pc::cli();
    if (!p.handler.installed)
        install(p);
    else
        remove(p);
    p.handler.installed = !p.handler.installed;
    common::end_of_interrupt_both();
    pc::sti();
}

void gus_ramp_down_stage(GusPlayer& p) {
    if (p.song.song_end) {
        p.song.order_position = 0;
        for (uint16_t c = 0; c < channel_count(p); ++c) {
            GusChannel& ch = p.channels[c];
            ch.previous_volume = ch.volume = ch.period = ch.frequency = 0;
        }
    }
    for (uint16_t c = 0; c < channel_count(p); ++c) {
        GusChannel& ch = p.channels[c];
        gus_select_voice(p.card, uint8_t(c));
        if (!about_to_start(ch)) continue;
        const uint16_t from = card_volume(p, ch.previous_volume);
        // The apply stage ramps from previous_volume, so zero makes the new sound rise from
        // silence. The old value is read just before, for the ramp down.
        ch.previous_volume = 0;
        gus_ramp_volume(p.card, from, VOLUME_SILENCE);
    }
}

void gus_apply_stage(GusPlayer& p) {
    // Neither stage comes round again before the next tick resets the counter.
    p.handler.stage_counter = uint16_t(1u << channel_count(p));
    for (uint16_t c = 0; c < channel_count(p); ++c) {
        gus_select_voice(p.card, uint8_t(c));
        apply_channel(p, p.channels[c]);
    }
    // New notes start in a loop of their own, after every voice is set up, so they begin close
    // together. Trigger and offset are then cleared, being used up by this tick.
    for (uint16_t c = 0; c < channel_count(p); ++c) {
        GusChannel& ch = p.channels[c];
        gus_select_voice(p.card, uint8_t(c));
        if (ch.trigger == TRIGGER_NOTE) {
            gus_voice_control(p.card, uint8_t(ch.voice_mode));
            gus_short_delay(p.card);
        }
        ch.trigger = TRIGGER_NONE;
        ch.start_offset = 0;
    }
}

void gus_timer_work(GusPlayer& p) {
    GusHandler& h = p.handler;
    h.stage_counter = uint16_t(h.stage_counter + 1);
    const uint32_t before = p.song.tempo_accumulator;
    p.song.tempo_accumulator += p.song.tempo_increment;
    // A sum smaller than before has wrapped past 32 bits, and that is a tick: an increment of
    // 10000000h wraps on every 16th interrupt. Since a tick resets the counter, ticks must lie
    // more than APPLY_STAGE interrupts apart for both stages to run.
    if (p.song.tempo_accumulator < before) {
        h.stage_counter = 0;
        gus_sequencer_tick(p);
    } else if (h.stage_counter == RAMP_DOWN_STAGE) {
        gus_ramp_down_stage(p);
    } else if (h.stage_counter == APPLY_STAGE) {
        gus_apply_stage(p);
    }
}

void gus_timer_handler() {
    GusPlayer& p = gus_player;
    shared_clock::clock_writer_step(p.handler.clock);
    const bool rtc = uses_rtc(p);
    if (rtc) {
        common::read_cmos(common::CMOS_REGISTER_C);  // acknowledges the periodic interrupt
    }
    common::end_of_interrupt_both();
    // Interrupts are on again before the work, so a long sequencer tick does not hold up other
    // devices or the shared clock.
    pc::sti();
    gus_timer_work(p);
    // With the CMOS clock as source the PIT's vector was never replaced, so there is nothing to
    // chain to.
    if (rtc) return;
    p.handler.pit_chain_counter = uint8_t(p.handler.pit_chain_counter - 1);
    if (p.handler.pit_chain_counter == 0) {
        p.handler.pit_chain_counter = GUS_PIT_CHAIN_INTERVAL;
        pc::chain_interrupt(p.handler.saved_vector);
    }
}

}  // namespace ultrasound
