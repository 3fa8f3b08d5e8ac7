#include <memory>

#include "platform/machine/devices.h"
#include "platform/chips/dma.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/machine/machine.h"
#include "platform/sound/sound_blaster/sound_blaster.h"

namespace pc {

namespace {

// The card pulls from the DMA controllers, so it must go first when the machine goes.
struct SoundDevices {
    std::unique_ptr<Dma> dma;
    std::unique_ptr<SoundBlaster> sound_blaster;
    ~SoundDevices() {
        sound_blaster.reset();
        dma.reset();
    }
};

}  // namespace

// The DMA pair is on every machine; the Sound Blaster Pro only when a DSP version is set, the
// UltraSound only when its port is.
void attach_sound_devices(Machine& machine) {
    auto devices = std::make_shared<SoundDevices>();
    devices->dma = std::make_unique<Dma>(machine);
    machine.set_dma(devices->dma.get());
    if (machine.settings().sb_dsp_version != 0) {
        devices->sound_blaster = std::make_unique<SoundBlaster>(machine, *devices->dma);
        machine.set_sound_blaster(devices->sound_blaster.get());
    }
    machine.own(devices);
    attach_gf1(machine);
}

}  // namespace pc
