#include "clock/clock.h"
#include "launcher/launcher.h"

namespace launcher {

namespace {
shared_clock::ClockWriter fallback_clock;

void program_pit(uint16_t divisor) {
    pc::out8(0x43, 0x36);  // channel 0, low byte then high byte, mode 3, binary
    pc::out8(0x40, uint8_t(divisor));
    pc::out8(0x40, uint8_t(divisor >> 8));
}
}  // namespace

// Does not chain to the BIOS: the time of day stands still while the show runs.
void fallback_timer_handler() {
    shared_clock::clock_writer_step(fallback_clock);
    pc::out8(0x20, 0x20);
}

void reset_fallback_timer() { fallback_clock = shared_clock::ClockWriter{}; }

void install_fallback_timer(LauncherState& state) {
    program_pit(FALLBACK_PIT_DIVISOR);
    pc::cli();
    state.saved_timer_vector = pc::get_vector(0x08);
    pc::set_vector(0x08, pc::far_address(fallback_timer_handler));
    pc::sti();
}

void remove_fallback_timer(LauncherState& state) {
    program_pit(0);  // 65,536: the BIOS's 18.2 per second
    pc::cli();
    pc::set_vector(0x08, state.saved_timer_vector);
    pc::sti();
}

}  // namespace launcher
