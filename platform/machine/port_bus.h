// The I/O port bus. A device claims ranges of ports with a PortClaim that it owns; the claim
// is removed when the claim object goes away. Unclaimed ports read FFh and ignore writes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace pc {

// Large zeroed blocks (memory, port table, sample memory), taken from the allocator and given
// back to it. A process that makes one machine after another (the fuzz targets) may ask that
// freed blocks be kept and cleared for the next machine instead: clearing pages already
// mapped costs less than mapping fresh ones for every machine.
void* take_zeroed_block(size_t bytes);
void give_back_block(void* block, size_t bytes);
// Before any machine is made; on for the rest of the process. Off unless asked for.
void keep_freed_blocks();

struct FreeDeleter {
    size_t bytes = 0;
    void operator()(void* block) const { give_back_block(block, bytes); }
};

// `count` zeroed objects of a type for which all zero bits is the value wanted.
template <typename T>
std::unique_ptr<T[], FreeDeleter> zeroed_block(size_t count) {
    void* block = take_zeroed_block(count * sizeof(T));
    return std::unique_ptr<T[], FreeDeleter>(static_cast<T*>(block),
                                             FreeDeleter{count * sizeof(T)});
}

class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual uint8_t read8(uint16_t port) = 0;
    virtual void write8(uint16_t port, uint8_t value) = 0;
    // 16-bit accesses default to two byte accesses, low port first.
    virtual uint16_t read16(uint16_t port) {
        uint8_t low = read8(port);
        return uint16_t(low | (read8(uint16_t(port + 1)) << 8));
    }
    // Until when (exclusive) reading `port` again returns what a read at `now` returned and
    // changes nothing, as long as no port is written and no event or interrupt comes first.
    // Devices that cannot promise anything keep this default: no later than now.
    virtual uint64_t steady_until(uint16_t port, uint64_t now) {
        (void)port;
        return now;
    }
    // The same promise for the bits of `mask` alone: the other bits may change sooner. A poll
    // that looks only at those bits can be answered up to this later time.
    virtual uint64_t masked_steady_until(uint16_t port, uint64_t now, uint8_t mask) {
        (void)mask;
        return steady_until(port, now);
    }
    virtual void write16(uint16_t port, uint16_t value) {
        write8(port, uint8_t(value));
        write8(uint16_t(port + 1), uint8_t(value >> 8));
    }
    // Whether steady_until can ever promise more than `now`: the machine asks only those
    // devices, as most are read once per change and would only be asked in vain.
    bool promises_steady_reads() const { return promises_steady_reads_; }

  protected:
    void promise_steady_reads() { promises_steady_reads_ = true; }

  private:
    bool promises_steady_reads_ = false;
};

class PortBus;

class PortClaim {
  public:
    PortClaim() = default;
    PortClaim(PortBus& bus, uint16_t first, uint16_t count, PortDevice& device);
    ~PortClaim();
    PortClaim(PortClaim&& other) noexcept;
    PortClaim& operator=(PortClaim&& other) noexcept;
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

  private:
    void release();
    PortBus* bus_ = nullptr;
    uint16_t first_ = 0;
    uint16_t count_ = 0;
};

class PortBus {
  public:
    PortBus() : owners_(zeroed_block<PortDevice*>(65536)) {}
    uint8_t read8(uint16_t port) {
        PortDevice* d = owners_[port];
        return d ? d->read8(port) : 0xFF;
    }
    void write8(uint16_t port, uint8_t value) {
        if (PortDevice* d = owners_[port]) d->write8(port, value);
    }
    uint16_t read16(uint16_t port) {
        PortDevice* d = owners_[port];
        return d ? d->read16(port) : 0xFFFF;
    }
    void write16(uint16_t port, uint16_t value) {
        if (PortDevice* d = owners_[port]) d->write16(port, value);
    }
    PortDevice* owner(uint16_t port) const { return owners_[port]; }

  private:
    friend class PortClaim;
    // No owner is a null pointer, all zero bits: the allocator's zeroed pages hold the table,
    // and only those around claimed ports are ever touched.
    std::unique_ptr<PortDevice*[], FreeDeleter> owners_;
};

}  // namespace pc
