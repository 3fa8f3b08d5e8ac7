#include "platform/machine/port_bus.h"

#include <stdexcept>
#include <string>

namespace pc {

PortClaim::PortClaim(PortBus& bus, uint16_t first, uint16_t count, PortDevice& device)
    : bus_(&bus), first_(first), count_(count) {
    for (uint32_t p = first; p < uint32_t(first) + count; ++p)
        if (bus.owners_[p]) throw std::logic_error("port " + std::to_string(p) + " claimed twice");
    for (uint32_t p = first; p < uint32_t(first) + count; ++p) bus.owners_[p] = &device;
}

PortClaim::~PortClaim() {
    release();
}

PortClaim::PortClaim(PortClaim&& other) noexcept
    : bus_(other.bus_), first_(other.first_), count_(other.count_) {
    other.bus_ = nullptr;
}

PortClaim& PortClaim::operator=(PortClaim&& other) noexcept {
    if (this != &other) {
        release();
        bus_ = other.bus_;
        first_ = other.first_;
        count_ = other.count_;
        other.bus_ = nullptr;
    }
    return *this;
}

void PortClaim::release() {
    if (!bus_) return;
    for (uint32_t p = first_; p < uint32_t(first_) + count_; ++p) bus_->owners_[p] = nullptr;
    bus_ = nullptr;
}

}  // namespace pc
