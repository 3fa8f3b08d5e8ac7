// Devices beyond the motherboard's: the DMA controllers and the sound card, attached to a new
// machine according to its settings.
#pragma once

namespace pc {

class Machine;

void attach_sound_devices(Machine& machine);

}  // namespace pc
