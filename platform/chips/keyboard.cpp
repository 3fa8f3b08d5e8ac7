#include "platform/chips/keyboard.h"

namespace pc {

namespace {
// The controller takes about a millisecond to pass on the next code once one has been read.
constexpr VirtualTime HANDOVER_DELAY = PS_PER_MS;
}  // namespace

Keyboard::Keyboard(const DeviceContext& context, InterruptLine irq)
    : timeline_(context.timeline),
      irq_(std::move(irq)),
      timer_(&context.timeline.add_timer([this] { deliver_next(); })),
      data_port_(context.bus, 0x60, 1, *this),
      status_port_(context.bus, 0x64, 1, *this) {}

void Keyboard::host_scancode(uint8_t code) {
    queue_.push_back(code);
    if (!output_full_ && !timer_->armed()) timer_->arm_at(timeline_.now());
}

void Keyboard::deliver_next() {
    if (queue_.empty() || output_full_) return;
    data_ = queue_.front();
    queue_.pop_front();
    output_full_ = true;
    irq_.raise();
}

uint8_t Keyboard::read8(uint16_t port) {
    if (port == 0x64) return uint8_t(0x14 | (output_full_ ? 0x01 : 0x00));
    if (output_full_) {
        // IRQ 1 follows the output buffer: read while the line is masked, the code asks for
        // no interrupt any more (else the BIOS would collect it again when the line opens).
        output_full_ = false;
        irq_.lower();
        if (!queue_.empty()) timer_->arm_at(timeline_.now() + HANDOVER_DELAY);
    }
    return data_;
}

void Keyboard::write8(uint16_t port, uint8_t value) {
    (void)port;
    (void)value;  // commands to the controller or the keyboard are accepted and ignored
}

}  // namespace pc
