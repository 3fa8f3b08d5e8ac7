/*
 * Routes port accesses and sound rendering to the card's three parts. Port accesses and render
 * calls alike first bring the DSP up to the present, so a status read or a render sees the bytes
 * taken until then. Writes end by rearming the DSP, after the chip has the new value. Rendering
 * joins the caller's frame count with the speaker state, the mixer gains and the current transfer.
 */
#include "platform/sound/sound_blaster/sound_blaster.h"

#include <utility>

namespace pc {

SoundBlaster::SoundBlaster(const DeviceContext& context, Dma& dma, InterruptLine irq, Wiring wiring)
    : timeline_(context.timeline),
      audio_(context.audio),
      base_(wiring.port),
      dsp_(context, dma, wiring.dma_channel, std::move(irq), wiring.dsp_version, output_, mixer_),
      ports_(context.bus, uint16_t(base_ + FIRST_PORT), PORT_COUNT, *this) {
    // Attached in the body, when the parts that rendering uses are already built.
    audio_.attach(this);
}

SoundBlaster::~SoundBlaster() {
    // Runs before the members are destroyed, while the parts still exist.
    audio_.detach(this);
}

uint8_t SoundBlaster::read8(uint16_t port) {
    dsp_.catch_up();
    switch (uint16_t(port - base_)) {
        case MIXER_INDEX:
            return mixer_.index();
        case MIXER_DATA:
            return mixer_.data();
        case DSP_READ_DATA:
            return dsp_.read_data();
        case DSP_WRITE:
            return dsp_.write_status();
        case DSP_READ_STATUS:
            return dsp_.read_status();
        default:
            // Claimed offsets without a case, such as the reset port at 6h, read as FFh.
            return 0xFF;
    }
}

void SoundBlaster::write8(uint16_t port, uint8_t value) {
    dsp_.catch_up();
    switch (uint16_t(port - base_)) {
        case MIXER_INDEX:
            mixer_.select(value);
            break;
        case MIXER_DATA:
            // The volumes change at this very moment: what came before is heard as it was.
            audio_.render_to(timeline_.now());
            mixer_.write_data(value);
            break;
        case DSP_RESET:
            dsp_.reset_line(value);
            break;
        case DSP_WRITE:
            dsp_.write(value);
            break;
        default:
            break;
    }
    dsp_.rearm();
}

sb::Output::Listening SoundBlaster::listening() const {
    return {audio_.frames_done(), dsp_.speaker_on(), mixer_.gain_left_q16(),
            mixer_.gain_right_q16()};
}

void SoundBlaster::render(int32_t* mix, size_t frames) {
    dsp_.catch_up();
    output_.render(mix, frames, listening(), dsp_.transfer());
}

bool SoundBlaster::render_alone(int16_t* out, size_t frames) {
    dsp_.catch_up();
    output_.render_alone(out, frames, listening(), dsp_.transfer());
    return true;
}

}  // namespace pc
