/*
 * Recycles large zeroed blocks through a list shared by the process, and records in the bus's
 * table which device answers each port. Blocks are matched by exact size under a mutex. A claim
 * fills its table entries when built and empties them on release through a plain pointer, so the
 * bus must outlive its claims.
 */
#include "platform/machine/port_bus.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pc {

namespace {

std::atomic<bool> keeping_blocks{false};
std::mutex kept_mutex;
// Enough for the blocks of one machine with both cards.
constexpr size_t MOST_KEPT = 8;
std::vector<std::pair<void*, size_t>>& kept_blocks() {
    static auto* kept = new std::vector<std::pair<void*, size_t>>();  // outlives every machine
    return *kept;
}

}  // namespace

void keep_freed_blocks() {
    keeping_blocks = true;
}

void* take_zeroed_block(size_t bytes) {
    if (keeping_blocks) {
        std::lock_guard<std::mutex> lock(kept_mutex);
        auto& kept = kept_blocks();
        for (size_t i = 0; i < kept.size(); ++i) {
            if (kept[i].second != bytes) continue;
            void* block = kept[i].first;
            kept.erase(kept.begin() + std::ptrdiff_t(i));
            // Cleared on reuse, not on return: a kept block still holds its last user's data.
            std::memset(block, 0, bytes);
            return block;
        }
    }
    void* block = std::calloc(bytes, 1);
    if (!block) throw std::bad_alloc();
    return block;
}

// `bytes` must be the size asked for at the start, as reuse matches and clears by it.
void give_back_block(void* block, size_t bytes) {
    if (!block) return;
    if (keeping_blocks) {
        std::lock_guard<std::mutex> lock(kept_mutex);
        auto& kept = kept_blocks();
        if (kept.size() < MOST_KEPT) {
            kept.emplace_back(block, bytes);
            return;
        }
    }
    std::free(block);
}

PortClaim::PortClaim(PortBus& bus, uint16_t first, uint16_t count, PortDevice& device)
    : bus_(&bus), first_(first), count_(count) {
    // Checking the whole range before writing leaves the table untouched on a throw. The 32-bit
    // counter lets a claim of port FFFFh end at 10000h instead of wrapping to 0.
    for (uint32_t p = first; p < uint32_t(first) + count; ++p)
        if (bus.owners_[p]) throw std::logic_error("port " + std::to_string(p) + " claimed twice");
    for (uint32_t p = first; p < uint32_t(first) + count; ++p) bus.owners_[p] = &device;
}

PortClaim::~PortClaim() {
    release();
}

PortClaim::PortClaim(PortClaim&& other) noexcept
    : bus_(other.bus_), first_(other.first_), count_(other.count_) {
    // A null bus marks an empty claim, so destroying `other` leaves the moved ports claimed.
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
