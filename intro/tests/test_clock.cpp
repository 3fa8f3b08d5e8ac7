#include "test_clock.h"

#include "clock/clock.h"
#include "intro/timeline.h"
#include "platform/program/pc.h"

namespace intro_testing {

namespace {

constexpr uint16_t PIT_DIVISOR_1024_HZ = 1165;
shared_clock::ClockWriter writer;

void timer_interrupt() {
    shared_clock::clock_writer_step(writer);
    pc::out8(0x20, 0x20);
}

}  // namespace

void install_test_clock() {
    writer = shared_clock::ClockWriter{};
    pc::cli();
    pc::set_vector(0x08, pc::far_address(timer_interrupt));
    pc::out8(0x43, 0x36);
    pc::out8(0x40, PIT_DIVISOR_1024_HZ & 0xFF);
    pc::out8(0x40, PIT_DIVISOR_1024_HZ >> 8);
    // IRQ 0 on, IRQ 1 off: port 60h keeps the last scan code for vexora to read.
    pc::out8(0x21, uint8_t((pc::in8(0x21) & ~0x01) | 0x02));
    pc::sti();
}

void run_vexora_with_clock() {
    install_test_clock();
    intro::vexora_main();
}

}  // namespace intro_testing
