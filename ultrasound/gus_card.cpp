// The GF1 as the player drives it: register access through the select and data ports, the
// reset and initialisation, and the per-voice operations of the tick handler.
#include "ultrasound/gus_card.h"

#include "ultrasound/gus_player.h"

namespace ultrasound {

namespace {

uint16_t port(const GusCard& card, uint16_t offset) {
    return uint16_t(card.port_base + offset);
}

// Read and write 8-bit registers at 41h, 49h and 8Fh to acknowledge pending card interrupts.
void acknowledge_registers(const GusCard& card) {
    gus_read_register8(card, GF1_DMA_CONTROL);
    gus_read_register8(card, GF1_SAMPLING_CONTROL);
    gus_read_register8(card, GF1_IRQ_SOURCE_READ);
}

// Each latch write needs its mix control write first: the two values differ only in bit 6, which
// picks the DMA or the interrupt latch behind the same port. The order of the writes is part of
// the sequence.
void program_latches(const GusCard& card) {
    // The mask keeps the index between 0 and 7.
    const uint8_t latch_code = DMA_CARD_LATCH_CODES[card.dma_channel & 7];
    pc::out8(port(card, GUS_REGISTER_CONTROL), 0x05);
    pc::out8(port(card, GUS_MIX_CONTROL), MIX_LATCHES_DMA);
    pc::out8(port(card, GUS_LATCH), 0x00);
    pc::out8(port(card, GUS_REGISTER_CONTROL), 0x00);

    pc::out8(port(card, GUS_MIX_CONTROL), MIX_LATCHES_DMA);
    // The DMA latch is written with bits 7 and 6 set here, and again below with bit 6 alone; the
    // interrupt latch is written after each.
    pc::out8(port(card, GUS_LATCH), uint8_t(latch_code | 0xC0));
    pc::out8(port(card, GUS_MIX_CONTROL), MIX_LATCHES_IRQ);
    pc::out8(port(card, GUS_LATCH), IRQ_LATCH_VALUE);
    pc::out8(port(card, GUS_MIX_CONTROL), MIX_LATCHES_DMA);
    pc::out8(port(card, GUS_LATCH), uint8_t(latch_code | 0x40));
    pc::out8(port(card, GUS_MIX_CONTROL), MIX_LATCHES_IRQ);
    pc::out8(port(card, GUS_LATCH), IRQ_LATCH_VALUE);

    pc::out8(port(card, GUS_VOICE_SELECT), 0);
    pc::out8(port(card, GUS_MIX_CONTROL), 0x08);
    pc::out8(port(card, GUS_VOICE_SELECT), 0);
}

// Older boards read FFh at the revision port; the GUS MAX's codec answers 0Ah and up.
void set_up_codec(const GusCard& card) {
    const uint8_t revision = pc::in8(port(card, GUS_BOARD_REVISION));
    // The signed test drops 80h to FFh as negative numbers, so FFh counts as -1; the second test
    // drops 5 to 9. Only 0Ah to 7Fh go on to the codec writes.
    if (int8_t(revision) < 5 || revision < 10) return;
    // Bits 4 to 7 of the codec port go in the low bits. With the card at 220h the codec is at
    // 32Ch, so 2Ch >> 4 = 2 and the value written is 42h.
    pc::out8(port(card, GUS_BOARD_CONTROL), uint8_t(((card.codec_port & 0xFF) >> 4) | 0x40));
    // Pairs of codec register number and value: the number goes to the codec port, the value to
    // the port after it.
    const uint8_t codec_writes[4][2] = {{0x02, 0x08}, {0x03, 0x08}, {0x06, 0x00}, {0x07, 0x00}};
    for (const auto& w : codec_writes) {
        pc::out8(card.codec_port, w[0]);
        pc::out8(uint16_t(card.codec_port + 1), w[1]);
    }
}

}  // namespace

// The select and data writes belong together. If an interrupt handler selected another register
// between them, the value would land there.
void gus_write_register8(const GusCard& card, uint8_t reg, uint8_t value) {
    pc::out8(port(card, GUS_REGISTER_SELECT), reg);
    pc::out8(port(card, GUS_DATA_HIGH), value);
}

void gus_write_register16(const GusCard& card, uint8_t reg, uint16_t value) {
    pc::out8(port(card, GUS_REGISTER_SELECT), reg);
    pc::out16(port(card, GUS_DATA_LOW), value);
}

uint8_t gus_read_register8(const GusCard& card, uint8_t reg) {
    pc::out8(port(card, GUS_REGISTER_SELECT), reg);
    return pc::in8(port(card, GUS_DATA_HIGH));
}

uint16_t gus_read_register16(const GusCard& card, uint8_t reg) {
    pc::out8(port(card, GUS_REGISTER_SELECT), reg);
    return pc::in16(port(card, GUS_DATA_LOW));
}

// The values read are thrown away; the port accesses themselves take up the time.
void gus_short_delay(const GusCard& card) {
    for (int i = 0; i < 6; ++i) pc::in8(port(card, GUS_MIX_CONTROL));
}

void gus_long_delay(const GusCard& card) {
    for (int i = 0; i < 10; ++i) pc::in8(port(card, GUS_MIX_CONTROL));
}

// Interrupts stay off from the first reset write to the end, so no handler meets a
// half-initialised card. The closing sti turns them on whatever state the caller had them in.
void gus_reset(const GusCard& card) {
    pc::cli();
    gus_write_register8(card, GF1_RESET, 0x00);
    gus_long_delay(card);
    gus_write_register8(card, GF1_RESET, 0x01);
    gus_long_delay(card);

    gus_write_register8(card, GF1_DMA_CONTROL, 0x00);
    gus_write_register8(card, GF1_TIMER_CONTROL, 0x00);
    gus_write_register8(card, GF1_SAMPLING_CONTROL, 0x00);
    // The register takes the voice count less one with the top two bits set: 14 voices would give
    // C0h | 13 = CDh.
    gus_write_register8(card, GF1_ACTIVE_VOICES, uint8_t(0xC0 | (GUS_ACTIVE_VOICES - 1)));

    pc::in8(port(card, GUS_IRQ_STATUS));
    acknowledge_registers(card);

    // Stops all the card's voices, including those above the active count, which the volume loop
    // further down leaves out.
    for (int voice = GUS_VOICE_COUNT - 1; voice >= 0; --voice) {
        gus_select_voice(card, uint8_t(voice));
        gus_write_register8(card, GF1_VOICE_CONTROL, VOICE_STOP);
        gus_write_register8(card, GF1_RAMP_CONTROL, RAMP_STOP);
        gus_long_delay(card);
    }

    // Without DMA the latches keep whatever they hold: nothing on the card uses them.
    if (card.dma_channel != 0) program_latches(card);

    acknowledge_registers(card);
    gus_write_register8(card, GF1_RESET, 0x03);

    for (uint8_t voice = 0; voice < GUS_ACTIVE_VOICES; ++voice) {
        gus_select_voice(card, voice);
        // gus_ramp_volume does not write a rate, so its ramps depend on this one.
        gus_write_register8(card, GF1_RAMP_RATE, RAMP_RATE_FASTEST);
        gus_write_register16(card, GF1_CURRENT_VOLUME, VOLUME_SILENCE);
        gus_long_delay(card);
    }

    set_up_codec(card);
    pc::sti();
}

// The voice registers act on the voice selected last, so this must come before the position,
// volume, frequency, pan and control calls meant for a voice.
void gus_select_voice(const GusCard& card, uint8_t voice) {
    pc::out8(port(card, GUS_VOICE_SELECT), voice);
}

// The address is split over two registers: 12345h gives a high half of 246h (address >> 7) and a
// low half of 8A00h (the lower seven bits, 45h, shifted up by 9).
void gus_set_position(const GusCard& card, uint32_t address) {
    gus_write_register16(card, GF1_POSITION_HIGH, address_high(address));
    gus_write_register16(card, GF1_POSITION_LOW, address_low(address));
    gus_short_delay(card);
}

void gus_set_end(const GusCard& card, uint32_t address) {
    gus_write_register16(card, GF1_END_HIGH, address_high(address));
    gus_write_register16(card, GF1_END_LOW, address_low(address));
}

void gus_set_loop_start(const GusCard& card, uint32_t address) {
    gus_write_register16(card, GF1_LOOP_START_HIGH, address_high(address));
    gus_write_register16(card, GF1_LOOP_START_LOW, address_low(address));
}

void gus_voice_control(const GusCard& card, uint8_t value) {
    gus_write_register8(card, GF1_VOICE_CONTROL, value);
}

uint16_t gus_read_position(const GusCard& card) {
    const uint16_t high = gus_read_register16(card, GF1_POSITION_HIGH_READ);
    const uint16_t low = gus_read_register16(card, GF1_POSITION_LOW_READ);
    // Joins the halves again but keeps only the low 16 bits: a voice at 12345h reads back as
    // 2345h, so the 64 KB block it plays in is not reported.
    return uint16_t((high << 7) | ((low >> 9) & 0x7F));
}

void gus_set_volume(const GusCard& card, uint16_t value) {
    // A ramp still running would go on changing the volume written next.
    gus_write_register8(card, GF1_RAMP_CONTROL, RAMP_STOP);
    gus_write_register16(card, GF1_CURRENT_VOLUME, value);
}

// The ramp limits are 8-bit registers; a 16-bit write hands them the value's high byte.
void gus_ramp_volume(const GusCard& card, uint16_t from, uint16_t to) {
    gus_write_register8(card, GF1_RAMP_CONTROL, RAMP_STOP);
    // The start register takes the lower limit and the end register the higher one, whichever way
    // the volume moves; the control value gives the direction. Going from 4000h to A000h or back
    // uses the same limits, 40h and A0h. Equal volumes take the downward branch. The current
    // volume is not written here, so from serves only as a limit.
    if (from < to) {
        gus_write_register16(card, GF1_RAMP_START, from);
        gus_write_register16(card, GF1_RAMP_END, to);
        gus_write_register8(card, GF1_RAMP_CONTROL, RAMP_UP_ONCE);
    } else {
        gus_write_register16(card, GF1_RAMP_START, to);
        gus_write_register16(card, GF1_RAMP_END, from);
        gus_write_register8(card, GF1_RAMP_CONTROL, RAMP_DOWN_ONCE);
    }
}

void gus_set_frequency(const GusCard& card, uint16_t value) {
    gus_write_register16(card, GF1_FREQUENCY, value);
}

void gus_set_pan(const GusCard& card, uint8_t value) {
    gus_write_register8(card, GF1_PAN, value);
}

void gus_output(const GusCard& card, bool on) {
    pc::out8(port(card, GUS_MIX_CONTROL), on ? MIX_LINE_OUT_ON : MIX_ALL_OFF);
}

// The output goes off before the voices are stopped one by one. Voice 0 is left selected, so a
// caller must select its own voice again afterwards.
void gus_silence_all(const GusCard& card) {
    pc::out8(port(card, GUS_MIX_CONTROL), MIX_ALL_OFF);
    for (int voice = GUS_ACTIVE_VOICES - 1; voice >= 0; --voice) {
        gus_select_voice(card, uint8_t(voice));
        gus_write_register8(card, GF1_VOICE_CONTROL, VOICE_STOP);
        gus_write_register8(card, GF1_RAMP_CONTROL, RAMP_STOP);
    }
}

}  // namespace ultrasound
