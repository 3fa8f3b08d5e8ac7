/*
 * Drives the card by port writes, using the settings and ports in mix_player. dsp_reset has to
 * succeed first, because the DSP version it stores decides which rate and start commands are sent.
 * set_output_rate and program_dma then prepare the transfer and start_output sets it going. From
 * then on the DMA controller circles the buffer, dma_read_offset tells the mixer how far it has
 * come, and the interrupt routine keeps mono output alive.
 */
#include "mixer/sb_output.h"

#include "common/pc_access.h"
#include "common/pc_equates.h"
#include "mixer/player_state.h"
#include "mixer/software_mixer.h"
#include "platform/program/pc.h"

namespace mixer {

namespace {

// The 8-bit output only has the first controller's channels to work with; on a 16-bit
// channel the player leaves the DMA controllers alone.
bool byte_channel() {
    return mix_player.dma_channel < 4;
}

// Both halves come from the same port, low byte first, so the order of the two reads matters.
uint16_t read_pit_counter() {
    const uint8_t low = pc::in8(common::PIT_CHANNEL_0);
    return uint16_t(low | pc::in8(common::PIT_CHANNEL_0) << 8);
}

// Holds the reset line for about 2 ms, then gives the DSP about 60 ms to come up and leave its
// answer.
void reset_strobe() {
    const CardPorts& p = mix_player.ports;
    pc::out8(p.dsp_reset, 1);
    delay_units(4);
    pc::out8(p.dsp_reset, 0);
    delay_units(120);
}

// Restores the volumes that player_silence sets to zero in stereo; FFh is full volume on both
// sides.
void mixer_chip_setup() {
    mixer_write(MIXER_MASTER_VOLUME, 0xFF);
    mixer_write(MIXER_VOICE_VOLUME, 0xFF);
    mixer_write(MIXER_OUTPUT_CONTROL, mix_player.stereo ? 0x02 : 0x00);
}

void send_block_length() {
    dsp_write(uint8_t(DSP_BLOCK_LENGTH & 0xFF));
    dsp_write(uint8_t(DSP_BLOCK_LENGTH >> 8));
}

}  // namespace

// Bit 7 of the write status is set while the DSP is busy.
void dsp_write(uint8_t value) {
    const uint16_t port = mix_player.ports.dsp_write;
    // A card that stays busy gets the byte anyway once the tries are used up.
    for (uint16_t i = 0; i < DSP_WRITE_TRIES; ++i)
        if (!(pc::in8(port) & 0x80)) break;
    pc::out8(port, value);
}

// AAh counts as the old reset answer still showing, so reading goes on until another value
// appears. If none does, AAh is returned.
uint8_t dsp_read() {
    uint8_t value = DSP_RESET_ANSWER;
    for (uint16_t i = 0; i < DSP_READ_TRIES; ++i) {
        value = pc::in8(mix_player.ports.dsp_read_data);
        if (value != DSP_RESET_ANSWER) break;
    }
    return value;
}

void delay_units(uint16_t n) {
    for (uint16_t unit = 0; unit < n; ++unit) {
        const uint16_t start = read_pit_counter();
        // The counter counts down; the 16-bit difference survives its reload.
        pc::poll_count_down(common::PIT_CHANNEL_0, start, DELAY_UNIT_COUNTS, DELAY_UNIT_READS);
    }
}

void mixer_write(uint8_t reg, uint8_t value) {
    pc::out8(mix_player.ports.mixer_index, reg);
    pc::out8(mix_player.ports.mixer_data, value);
}

bool dsp_reset() {
    const CardPorts& p = mix_player.ports;
    player_silence();
    // The clear masks the controller's channels, so nothing moves until program_dma unmasks the
    // player's own.
    pc::out8(common::DMA_MASTER_CLEAR_8_BIT, 0);
    mixer_chip_setup();
    reset_strobe();
    // Bit 7 says that a byte is waiting, and it must be the reset answer; otherwise no DSP is
    // taken to be there and the stored version stays as it was.
    if (!(pc::in8(p.dsp_read_status) & 0x80)) return false;
    if (pc::in8(p.dsp_read_data) != DSP_RESET_ANSWER) return false;
    dsp_write(DSP_GET_VERSION);
    mix_player.dsp_major_version = dsp_read();
    // This byte has to be fetched although it is not used, or it would be left for a later read.
    dsp_read();  // the minor version
    dsp_write(DSP_SPEAKER_ON);
    delay_units(120);
    return true;
}

void player_silence() {
    if (!mix_player.stereo) {
        if (byte_channel()) {
            const common::DmaChannelPorts& d = common::DMA_CHANNEL_PORTS[mix_player.dma_channel];
            // Bit 2 masks the channel given in the low bits: channel 1 is written as 5.
            pc::out8(d.mask, uint8_t(mix_player.dma_channel | 4));
        }
        dsp_write(DSP_HALT_DMA);
    } else {
        mixer_write(MIXER_MASTER_VOLUME, 0x00);
        mixer_write(MIXER_VOICE_VOLUME, 0x00);
        // Only a reset ends a high-speed transfer.
        reset_strobe();
    }
    dsp_write(DSP_SPEAKER_OFF);
    delay_units(240);
}

uint8_t time_constant_for(uint16_t mix_rate, bool stereo) {
    // 22,222 in mono gives 45 microseconds a byte and so 211; in stereo two bytes share that time,
    // 45 is halved to 22 and the result is 234. mix_rate must not be 0.
    return uint8_t((256 - ((1'000'000u / mix_rate) >> (stereo ? 1 : 0))) & 0xFF);
}

uint32_t card_step_numerator(uint16_t mix_rate, bool stereo, uint8_t dsp_major_version) {
    if (dsp_major_version >= 4) return step_numerator_for(mix_rate);
    // STEP_CLOCK over 1,000,000 / (microseconds per byte * bytes per frame) frames.
    const uint64_t microseconds_per_byte = 256 - uint64_t(time_constant_for(mix_rate, stereo));
    // For 22,222 in stereo this is 2 * 22 = 44 microseconds, not the 45 asked for, and the notes
    // have to follow the 44.
    const uint64_t microseconds_per_frame = microseconds_per_byte * (stereo ? 2 : 1);
    return uint32_t(uint64_t(STEP_CLOCK) * microseconds_per_frame / 1'000'000u);
}

void set_output_rate() {
    if (mix_player.dsp_major_version < 4) {
        dsp_write(DSP_TIME_CONSTANT);
        dsp_write(mix_player.time_constant);
    } else {
        dsp_write(DSP_OUTPUT_RATE);
        // The rate goes high byte first, unlike the block length: 22,222 is 56CEh, sent as 56h,
        // then CEh.
        dsp_write(uint8_t(mix_player.mix_rate >> 8));
        dsp_write(uint8_t(mix_player.mix_rate & 0xFF));
    }
}

void program_dma() {
    MixPlayer& m = mix_player;
    // The controller takes a 64 KB page and an offset within it: 2A400h becomes page 2 and offset
    // A400h. Its address does not carry into the page, so the buffer must lie within one page.
    m.dma_page = uint8_t(m.mix_region >> 16);
    m.dma_offset = uint16_t(m.mix_region & 0xFFFF);
    if (!byte_channel()) return;
    const uint8_t channel = m.dma_channel;
    const common::DmaChannelPorts& d = common::DMA_CHANNEL_PORTS[channel];
    // The 8237 transfers one byte more than its count.
    const uint16_t count = uint16_t(m.geometry.dma_buffer_length - 1);
    // The channel stays masked while it is changed, and the flip-flop is cleared so that the
    // address and count bytes are taken low byte first.
    pc::out8(d.mask, uint8_t(channel | 4));
    pc::out8(d.mode, uint8_t(DMA_MODE_SINGLE_AUTO_READ | channel));
    pc::out8(d.flip_flop_clear, 0);
    pc::out8(d.address, uint8_t(m.dma_offset));
    pc::out8(d.address, uint8_t(m.dma_offset >> 8));
    pc::out8(d.count, uint8_t(count));
    pc::out8(d.count, uint8_t(count >> 8));
    pc::out8(d.page, m.dma_page);
    pc::out8(d.mask, channel);
}

void start_output() {
    if (!mix_player.stereo) {
        dsp_write(DSP_SINGLE_CYCLE_8BIT);
        send_block_length();
    } else if (mix_player.dsp_major_version < 4) {
        dsp_write(DSP_BLOCK_SIZE);
        send_block_length();
        dsp_write(DSP_HIGH_SPEED_AUTO);
    } else {
        dsp_write(DSP_AUTO_8BIT);
        dsp_write(DSP_MODE_STEREO_UNSIGNED);
        send_block_length();
    }
}

uint16_t dma_read_offset() {
    if (!byte_channel()) return 0;
    const common::DmaChannelPorts& d = common::DMA_CHANNEL_PORTS[mix_player.dma_channel];
    // Without this clear the first read could return the high byte.
    pc::out8(d.flip_flop_clear, 0);
    const uint8_t low = pc::in8(d.address);
    const uint16_t address = uint16_t(low | pc::in8(d.address) << 8);
    // With the buffer at offset A400h, an address of A900h gives 500h.
    return uint16_t(address - mix_player.dma_offset);
}

void dsp_irq_handler() {
    // The read is made for its effect on the card; the value is dropped.
    pc::in8(mix_player.ports.dsp_read_status);
    // In mono the next single-cycle block starts at once; the DMA controller goes on around
    // the buffer by itself.
    if (!mix_player.stereo) {
        dsp_write(DSP_SINGLE_CYCLE_8BIT);
        send_block_length();
    }
    common::end_of_interrupt(mix_player.irq_number);
}

}  // namespace mixer
