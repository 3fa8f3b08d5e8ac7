#include "platform/devices.h"

#include "platform/machine.h"

namespace pc {

// The DMA pair and the Sound Blaster Pro are attached here once they exist.
void attach_sound_devices(Machine& machine) { (void)machine; }

}  // namespace pc
