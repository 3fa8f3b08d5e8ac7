// MixPlayer's timer: install_interrupts takes over (and, the second time, gives back) the
// 1,024 Hz timer interrupt — the real-time clock's periodic interrupt or PIT channel 0 — and
// the card's interrupt; mix_timer_handler keeps the shared clock, turns the interrupt rate
// into the module's tick rate and runs the sequencer and the mixer on each tick.
#pragma once

#include <cstdint>

namespace mixer {

// Calls alternate: the first installs, the next one undoes it, and so on.
void install_interrupts();
void mix_timer_handler();

}  // namespace mixer
