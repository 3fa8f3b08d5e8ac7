#include "platform/machine/message_port.h"

#include <utility>

namespace pc {

MessagePort::MessagePort(const DeviceContext& context, std::function<void(const std::string&)> note)
    : note_(std::move(note)), claim_(context.bus, PORT, 1, *this) {}

// Reads give the port's number back, as such ports do, so a program can see it is there.
uint8_t MessagePort::read8(uint16_t) {
    return uint8_t(PORT);
}

void MessagePort::write8(uint16_t, uint8_t value) {
    if (value == '\n') {
        note_(line_);
        line_.clear();
        return;
    }
    if (value == '\r' || line_.size() >= LONGEST_LINE) return;
    // Control characters would reach the host's terminal: a dot stands for each.
    line_ += value >= 0x20 && value < 0x7F ? char(value) : '.';
}

}  // namespace pc
