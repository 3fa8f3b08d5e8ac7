// A Sound Blaster Pro at MachineSettings::sb_port (P): the mixer chip at P+4 (index) and P+5
// (data), the DSP at P+6 (reset), P+0Ah (read data), P+0Ch (write command/data, write status)
// and P+0Eh (read status, 8-bit interrupt acknowledge). The DSP answers the version query
// with the machine's sb_dsp_version; from version 4 it also takes the rate command 41h and
// the C0h-family transfers. No FM synthesis, no CD or line input, no MIDI port: the programs
// play only digitised sound through the DSP.
//
// The card is its three parts wired together: the DSP (dsp.h) pulls bytes by DMA and hands
// them to the output (output.h), which resamples them to the machine's rate at the volumes
// of the mixer chip (mixer_chip.h). This class claims the ports and answers them by part.
#pragma once

#include <cstdint>

#include "platform/machine/audio_output.h"
#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/virtual_time.h"
#include "platform/sound/sound_blaster/dsp.h"
#include "platform/sound/sound_blaster/mixer_chip.h"
#include "platform/sound/sound_blaster/output.h"

namespace pc {

class Dma;

class SoundBlaster : public PortDevice, public AudioSource {
  public:
    // Port offsets from the base.
    static constexpr uint16_t MIXER_INDEX = 0x4;
    static constexpr uint16_t MIXER_DATA = 0x5;
    static constexpr uint16_t DSP_RESET = 0x6;
    static constexpr uint16_t DSP_READ_DATA = 0xA;
    static constexpr uint16_t DSP_WRITE = 0xC;
    static constexpr uint16_t DSP_READ_STATUS = 0xE;
    static constexpr uint16_t FIRST_PORT = MIXER_INDEX;
    static constexpr uint16_t PORT_COUNT = DSP_READ_STATUS - MIXER_INDEX + 1;

    static constexpr uint8_t RESET_ANSWER = sb::Dsp::RESET_ANSWER;
    static constexpr VirtualTime RESET_ANSWER_DELAY = sb::Dsp::RESET_ANSWER_DELAY;
    static constexpr VirtualTime BYTE_BUSY_TIME = sb::Dsp::BYTE_BUSY_TIME;
    static constexpr VirtualTime FETCH_INTERVAL = sb::Transfer::FETCH_INTERVAL;

    // Where the card sits: its port base, its DMA channel, and the DSP version it reports.
    struct Wiring {
        uint16_t port = 0x220;
        uint16_t dsp_version = 0x0302;  // major << 8 | minor
        uint8_t dma_channel = 1;
    };
    SoundBlaster(const DeviceContext& context, Dma& dma, InterruptLine irq, Wiring wiring);
    ~SoundBlaster() override;
    SoundBlaster(const SoundBlaster&) = delete;
    SoundBlaster& operator=(const SoundBlaster&) = delete;

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    void render(int32_t* mix, size_t frames) override;
    bool render_alone(int16_t* out, size_t frames) override;

    // For tests and traces; no side effects.
    uint16_t base_port() const { return base_; }
    bool speaker_on() const { return dsp_.speaker_on(); }
    bool transfer_running() const { return dsp_.transfer().active; }
    bool transfer_stereo() const { return dsp_.transfer().stereo; }
    bool transfer_auto_initialise() const { return dsp_.transfer().auto_initialise; }
    uint64_t bytes_played() const { return dsp_.bytes_played(); }
    uint64_t blocks_ended() const { return dsp_.blocks_ended(); }
    // When the newest frame the DAC took came.
    VirtualTime newest_frame_at() const { return output_.newest_frame_at(); }
    uint8_t mixer_register(uint8_t index) const { return mixer_.reg(index); }
    // For tests: the output by its general rule alone, never by a cycle's pattern.
    void set_output_patterns(bool on) { output_.set_patterns(on); }
    uint64_t output_frames_by_pattern() const { return output_.frames_by_pattern(); }

  private:
    sb::Output::Listening listening() const;

    Timeline& timeline_;
    AudioOutput& audio_;
    uint16_t base_;
    // The output and the mixer come first: the DSP hands its frames to the one and reads the
    // stereo bit of the other.
    sb::Output output_;
    sb::MixerChip mixer_;
    sb::Dsp dsp_;
    PortClaim ports_;
};

}  // namespace pc
