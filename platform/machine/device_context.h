// What a device is given of the machine: the port bus to claim its ports on, the timeline to
// read the time and arm its timers on, the audio output to add its sound into, and the
// memory it reaches (DMA, the VGA's windows). An interrupt line is handed to each device that
// raises one, as a callback into the interrupt controllers. Nothing else of the machine: a
// device can be built and tested on its own, and the machine owns it as it owns the others.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/machine/audio_output.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/timeline.h"

namespace pc {

struct DeviceContext {
    PortBus& bus;
    Timeline& timeline;
    AudioOutput& audio;
    uint8_t* memory;  // the 1 MiB of conventional memory, upper memory and VGA window
};

// One input of the 8259 pair. Raising it is a rising edge; lowering it before the CPU took
// the request withdraws the request, as on the 8259A. Unconnected, it does nothing.
class InterruptLine {
  public:
    InterruptLine() = default;
    explicit InterruptLine(std::function<void(bool high)> set) : set_(std::move(set)) {}
    void raise() const {
        if (set_) set_(true);
    }
    void lower() const {
        if (set_) set_(false);
    }

  private:
    std::function<void(bool)> set_;
};

}  // namespace pc
