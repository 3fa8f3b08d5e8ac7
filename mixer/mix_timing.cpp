#include "mixer/mix_timing.h"

#include <utility>

#include "clock/clock.h"
#include "common/pc_access.h"
#include "common/pc_equates.h"
#include "mixer/mix_output.h"
#include "mixer/player_state.h"
#include "mixer/sb_output.h"
#include "mixer/playback.h"
#include "mixer/sequencer.h"
#include "platform/program/pc.h"

namespace mixer {

namespace {

void exchange_vector(uint8_t vector, pc::FarPtr& slot) {
    const pc::FarPtr in_force = pc::get_vector(vector);
    pc::set_vector(vector, slot);
    slot = in_force;
}

// The CMOS accesses go back to back: the chip's recovery time (two short jumps on the PC)
// costs nothing here.
void program_real_time_clock(RtcSetting setting) {
    const uint8_t a = common::read_cmos(common::CMOS_REGISTER_A);
    common::write_cmos(common::CMOS_REGISTER_A,
                       uint8_t((a & ~common::CMOS_A_RATE_MASK) | common::CMOS_A_RATE_1024_HZ));
    const uint8_t b =
        uint8_t(common::read_cmos(common::CMOS_REGISTER_B) & ~common::CMOS_B_INTERRUPTS);
    common::write_cmos(common::CMOS_REGISTER_B,
                       setting == RTC_START_VALUES ? uint8_t(b | common::CMOS_B_PERIODIC) : b);
    common::set_irq_masked(common::IRQ_RTC, setting == RTC_STOP_VALUES);
}

// One sequencer tick and its mixing, with the hold flag looked at after it.
void run_tick() {
    MixPlayer& m = mix_player;
    mixer::Playback& p = mixer::mix_playback;
    m.tick_busy = 1;
    mixer::sequencer_tick(p);
    mix_output();
    if (m.output_flags & OUTPUT_FLAG_HOLD)
        p.player_state = mixer::PLAYER_HELD;
    else if (p.player_state == mixer::PLAYER_HELD)
        p.player_state = mixer::PLAYER_RUNNING;
    m.tick_busy = 0;
}

}  // namespace

void install_interrupts() {
    MixPlayer& m = mix_player;
    pc::cli();
    if (!m.handler_slots_filled) {
        m.timer_vector_slot = pc::far_address(mix_timer_handler);
        m.card_vector_slot = pc::far_address(dsp_irq_handler);
        m.handler_slots_filled = true;
    }
    std::swap(m.rtc_slot, m.rtc_in_force);
    const bool starting = m.rtc_in_force == RTC_START_VALUES;
    if (m.timer_source == TIMER_SOURCE_RTC) {
        program_real_time_clock(m.rtc_in_force);
    } else {
        std::swap(m.pit_divisor_slot, m.pit_divisor_in_force);
        common::program_pit(m.pit_divisor_in_force);
    }
    common::set_irq_masked(m.irq_number, !starting);
    exchange_vector(m.timer_source == TIMER_SOURCE_RTC ? common::VECTOR_RTC : common::VECTOR_PIT,
                    m.timer_vector_slot);
    exchange_vector(common::irq_vector(m.irq_number), m.card_vector_slot);
    m.interrupts_installed = starting;
    common::end_of_interrupt_both();
    pc::sti();
}

void mix_timer_handler() {
    MixPlayer& m = mix_player;
    mixer::Playback& p = mixer::mix_playback;
    shared_clock::clock_writer_step(m.clock);
    const bool rtc = m.timer_source == TIMER_SOURCE_RTC;
    if (rtc) common::read_cmos(common::CMOS_REGISTER_C);  // acknowledges the periodic interrupt
    common::end_of_interrupt_both();
    pc::sti();

    if (p.player_state != mixer::PLAYER_IDLE) {
        const uint32_t before = p.tempo_accumulator;
        p.tempo_accumulator = before + p.tempo_increment;
        // A carry that comes while a tick is still running is lost, not postponed.
        if (p.tempo_accumulator < before && m.tick_busy == 0) run_tick();
    }

    if (rtc) return;
    // The BIOS's own timer routine still runs, a tenth as often as this one.
    m.pit_chain_counter = uint8_t(m.pit_chain_counter - 1);
    if (m.pit_chain_counter == 0) {
        m.pit_chain_counter = PIT_CHAIN_INTERVAL;
        pc::chain_interrupt(m.timer_vector_slot);
    }
}

}  // namespace mixer
