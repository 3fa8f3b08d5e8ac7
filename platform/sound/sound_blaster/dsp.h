// The Sound Blaster's DSP: the reset line and its AAh answer, the command bytes and their
// parameters, the answers it queues (each ready a little after it was asked for, as the
// status bits show), the speaker switch, and 8-bit transfers: the time constant (40h) or,
// from version 4, the output rate (41h) and the C0h family; single-cycle 14h, high-speed
// 90h/91h with the block size from 48h, pause and continue (D0h/D4h). Input, 16-bit
// transfers, ADPCM, the normal-speed auto-initialise 1Ch and the commands a Pro lacks are
// ignored: the programs play 8-bit by the commands above only.
//
// While a transfer runs the DSP pulls one byte from its DMA channel each slot of its rate, in
// time order: a timer wakes it about every millisecond, and it also catches up before any
// access to its ports or to the DMA controllers. The end of every block raises the card's IRQ.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/machine/device_context.h"
#include "platform/machine/virtual_time.h"
#include "platform/sound/sound_blaster/transfer.h"

namespace pc {
class Dma;
}  // namespace pc

namespace pc::sb {

class MixerChip;
class Output;

class Dsp {
  public:
    static constexpr uint8_t RESET_ANSWER = 0xAA;
    // How long the DSP takes over its work, as the program sees it through the status bits.
    static constexpr VirtualTime RESET_ANSWER_DELAY = 50 * PS_PER_US;
    static constexpr VirtualTime BYTE_BUSY_TIME = 4 * PS_PER_US;

    Dsp(const DeviceContext& context, Dma& dma, uint8_t dma_channel, InterruptLine irq,
        uint16_t version, Output& output, const MixerChip& mixer);
    ~Dsp();
    Dsp(const Dsp&) = delete;
    Dsp& operator=(const Dsp&) = delete;

    // The four ports, by what they do.
    void reset_line(uint8_t value);
    void write(uint8_t value);  // a command or parameter byte
    uint8_t read_data();
    uint8_t write_status() const;
    uint8_t read_status();  // also acknowledges the 8-bit interrupt

    // Pulls every byte whose slot has come by now, in order.
    void catch_up();
    // Wakes at the next millisecond's worth of bytes, or exactly at the block's last byte.
    void rearm();

    const Transfer& transfer() const { return transfer_; }
    bool speaker_on() const { return speaker_; }
    uint64_t bytes_played() const { return bytes_played_; }
    uint64_t blocks_ended() const { return blocks_ended_; }

  private:
    struct PendingByte {
        uint8_t value;
        VirtualTime ready_at;
    };

    void dsp_byte(uint8_t value);
    void run_command();
    uint8_t parameters_of(uint8_t command) const;
    void answer(uint8_t value);
    bool answer_ready() const;
    void start_transfer(uint32_t length_bytes, bool auto_initialise, bool high_speed, bool stereo);
    void stop_transfer();
    void set_time_constant(uint8_t value);
    void set_rate_hz(uint16_t rate_hz);
    void restart_slot_clock();
    void take_copied(size_t wanted);
    void took(size_t slots, size_t got);
    void end_of_block();
    void output_changes() const;  // renders up to now before something audible changes

    Timeline& timeline_;
    AudioOutput& audio_;
    Dma& dma_;
    uint8_t dma_channel_;
    InterruptLine irq_;
    uint16_t version_;  // major << 8 | minor
    Output& output_;
    const MixerChip& mixer_;
    Timer* timer_;

    bool in_reset_ = false;
    std::deque<PendingByte> answers_;
    uint8_t last_read_ = 0xFF;
    uint8_t command_ = 0;
    bool have_command_ = false;
    uint8_t parameters_[3] = {};
    uint8_t parameters_seen_ = 0;
    VirtualTime busy_until_ = 0;
    bool speaker_ = false;
    bool irq_line_high_ = false;  // 8-bit interrupt raised and not yet acknowledged
    uint8_t time_constant_ = 0xA6;
    uint16_t rate_hz_ = 0;  // set by 41h; 0 = the time constant rules
    uint16_t block_length_field_ = 0x07FF;
    Transfer transfer_;
    uint64_t bytes_played_ = 0;
    uint64_t blocks_ended_ = 0;
};

}  // namespace pc::sb
