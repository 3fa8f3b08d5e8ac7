#include "clock/clock.h"
#include "common/pc_access.h"
#include "common/pc_equates.h"
#include "launcher/launcher.h"

namespace launcher {

namespace {
shared_clock::ClockWriter fallback_clock;
}  // namespace

// Does not chain to the BIOS: the time of day stands still while the show runs.
void fallback_timer_handler() {
    shared_clock::clock_writer_step(fallback_clock);
    common::end_of_interrupt_master();
}

void reset_fallback_timer() {
    fallback_clock = shared_clock::ClockWriter{};
}

void install_fallback_timer(LauncherState& state) {
    common::program_pit(common::PIT_DIVISOR_1024_HZ);
    pc::cli();
    state.saved_timer_vector = pc::get_vector(common::VECTOR_PIT);
    pc::set_vector(common::VECTOR_PIT, pc::far_address(fallback_timer_handler));
    pc::sti();
}

void remove_fallback_timer(LauncherState& state) {
    common::program_pit(0);  // 65,536: the BIOS's 18.2 per second
    pc::cli();
    pc::set_vector(common::VECTOR_PIT, state.saved_timer_vector);
    pc::sti();
}

}  // namespace launcher
