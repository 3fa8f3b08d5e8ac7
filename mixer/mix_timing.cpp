#include "mixer/mix_timing.h"

#include <utility>

#include "clock/clock.h"
#include "mixer/mix_output.h"
#include "mixer/player_state.h"
#include "mixer/sb_output.h"
#include "module/playback.h"
#include "module/sequencer.h"
#include "platform/pc.h"

namespace mixer {

namespace {

constexpr uint16_t CMOS_INDEX = 0x70;
constexpr uint16_t CMOS_DATA = 0x71;
constexpr uint8_t CMOS_REGISTER_A = 0x0A;
constexpr uint8_t CMOS_REGISTER_B = 0x0B;
constexpr uint8_t CMOS_REGISTER_C = 0x0C;
constexpr uint8_t RATE_SELECT_1024_HZ = 0x06;
constexpr uint8_t PERIODIC_INTERRUPT_ENABLE = 0x40;
constexpr uint8_t INTERRUPT_ENABLES = 0x70;  // periodic, alarm, update-ended
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint16_t PIT_CHANNEL_0 = 0x40;
constexpr uint8_t PIT_CHANNEL_0_SQUARE_WAVE = 0x36;
constexpr uint16_t MASTER_PIC_COMMAND = 0x20;
constexpr uint16_t SLAVE_PIC_COMMAND = 0xA0;
constexpr uint8_t END_OF_INTERRUPT = 0x20;
constexpr uint8_t RTC_IRQ = 8;

void exchange_vector(uint8_t vector, pc::FarPtr& slot) {
    const pc::FarPtr in_force = pc::get_vector(vector);
    pc::set_vector(vector, slot);
    slot = in_force;
}

uint8_t read_cmos(uint8_t index) {
    pc::out8(CMOS_INDEX, index);
    // (two short jumps give the chip its recovery time; they cost nothing here)
    return pc::in8(CMOS_DATA);
}

void write_cmos(uint8_t index, uint8_t value) {
    pc::out8(CMOS_INDEX, index);
    pc::out8(CMOS_DATA, value);
}

void program_real_time_clock(RtcSetting setting) {
    const uint8_t a = read_cmos(CMOS_REGISTER_A);
    write_cmos(CMOS_REGISTER_A, uint8_t((a & 0xF0) | RATE_SELECT_1024_HZ));
    const uint8_t b = uint8_t(read_cmos(CMOS_REGISTER_B) & ~INTERRUPT_ENABLES);
    write_cmos(CMOS_REGISTER_B,
               setting == RTC_START_VALUES ? uint8_t(b | PERIODIC_INTERRUPT_ENABLE) : b);
    set_card_irq_masked(RTC_IRQ, setting == RTC_STOP_VALUES);
}

void program_pit(uint16_t divisor) {
    pc::out8(PIT_CONTROL, PIT_CHANNEL_0_SQUARE_WAVE);
    pc::out8(PIT_CHANNEL_0, uint8_t(divisor & 0xFF));
    pc::out8(PIT_CHANNEL_0, uint8_t(divisor >> 8));
}

void acknowledge_both_controllers() {
    pc::out8(SLAVE_PIC_COMMAND, END_OF_INTERRUPT);
    pc::out8(MASTER_PIC_COMMAND, END_OF_INTERRUPT);
}

// One sequencer tick and its mixing, with the hold flag looked at after it.
void run_tick() {
    MixPlayer& m = mix_player;
    module::Playback& p = module::mix_playback;
    m.tick_busy = 1;
    module::sequencer_tick(p);
    mix_output();
    if (m.output_flags & OUTPUT_FLAG_HOLD)
        p.player_state = module::PLAYER_HELD;
    else if (p.player_state == module::PLAYER_HELD)
        p.player_state = module::PLAYER_RUNNING;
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
        program_pit(m.pit_divisor_in_force);
    }
    set_card_irq_masked(m.irq_number, !starting);
    exchange_vector(m.timer_source == TIMER_SOURCE_RTC ? RTC_VECTOR : PIT_VECTOR,
                    m.timer_vector_slot);
    exchange_vector(card_vector(m.irq_number), m.card_vector_slot);
    m.interrupts_installed = starting;
    acknowledge_both_controllers();
    pc::sti();
}

void mix_timer_handler() {
    MixPlayer& m = mix_player;
    module::Playback& p = module::mix_playback;
    shared_clock::clock_writer_step(m.clock);
    const bool rtc = m.timer_source == TIMER_SOURCE_RTC;
    if (rtc) read_cmos(CMOS_REGISTER_C);  // acknowledges the periodic interrupt
    acknowledge_both_controllers();
    pc::sti();

    if (p.player_state != module::PLAYER_IDLE) {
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
