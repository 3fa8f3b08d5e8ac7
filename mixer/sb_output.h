// MixPlayer's access to the Sound Blaster and Sound Blaster Pro: the DSP's write, read and
// reset, the mixer chip, the output rate, the DMA channel over the circular buffer, the start
// commands, the read position, and the card's interrupt routine. All of it works on the
// player's one state block.
#pragma once

#include <cstdint>

namespace mixer {

inline constexpr uint16_t DSP_BLOCK_LENGTH = 0xFFF0;  // every transfer is 65,521 bytes
// Every try reads a port and so costs a bus slice: a card that never gets ready is given up on
// after about 4 ms (write) or 65 ms (read) of virtual time, whatever the host's speed, which
// is a thousand times what the DSP needs.
inline constexpr uint16_t DSP_WRITE_TRIES = 4096;
inline constexpr uint16_t DSP_READ_TRIES = 65535;
inline constexpr uint32_t DELAY_UNIT_READS = 500'000;
inline constexpr uint16_t DELAY_UNIT_COUNTS = 1193;  // about half a millisecond in mode 3

// DSP commands and mixer registers as the player sends them.
inline constexpr uint8_t DSP_SINGLE_CYCLE_8BIT = 0x14;
inline constexpr uint8_t DSP_TIME_CONSTANT = 0x40;
inline constexpr uint8_t DSP_OUTPUT_RATE = 0x41;
inline constexpr uint8_t DSP_BLOCK_SIZE = 0x48;
inline constexpr uint8_t DSP_HIGH_SPEED_AUTO = 0x90;
inline constexpr uint8_t DSP_AUTO_8BIT = 0xC6;
inline constexpr uint8_t DSP_MODE_STEREO_UNSIGNED = 0x20;
inline constexpr uint8_t DSP_HALT_DMA = 0xD0;
inline constexpr uint8_t DSP_SPEAKER_ON = 0xD1;
inline constexpr uint8_t DSP_SPEAKER_OFF = 0xD3;
inline constexpr uint8_t DSP_GET_VERSION = 0xE1;
inline constexpr uint8_t DSP_RESET_ANSWER = 0xAA;
inline constexpr uint8_t MIXER_VOICE_VOLUME = 0x04;
inline constexpr uint8_t MIXER_OUTPUT_CONTROL = 0x0E;
inline constexpr uint8_t MIXER_MASTER_VOLUME = 0x22;

// The 8237 mode of the output: single transfers, auto-initialise, memory to the card.
inline constexpr uint8_t DMA_MODE_SINGLE_AUTO_READ = 0x58;

void dsp_write(uint8_t value);
uint8_t dsp_read();
// n units of about half a millisecond, timed by PIT channel 0's counter.
void delay_units(uint16_t n);
void mixer_write(uint8_t reg, uint8_t value);

// Silence, DMA controller clear, mixer chip setup, reset and detection, speaker on.
bool dsp_reset();
void player_silence();

// (256 - (1,000,000 / mix_rate SHR stereo)) AND FFh.
uint8_t time_constant_for(uint16_t mix_rate, bool stereo);
// The mixer's step numerator for the rate the card really plays when asked for mix_rate:
// below DSP 4 the time constant's whole microseconds, 1,000,000 / (256 - time constant)
// bytes per second, one byte a frame in mono and two in stereo (22,222 and 22,727 frames for
// 22,000); from DSP 4 the rate itself, which the card takes in Hz.
uint32_t card_step_numerator(uint16_t mix_rate, bool stereo, uint8_t dsp_major_version);
void set_output_rate();
void program_dma();
void start_output();
// Where the card will read next, relative to the circular buffer's start.
uint16_t dma_read_offset();

// The card's interrupt: acknowledge, restart the block in mono, end of interrupt.
void dsp_irq_handler();

}  // namespace mixer
