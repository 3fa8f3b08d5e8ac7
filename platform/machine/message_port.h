// The machine's message port at E9h: what a program writes there, byte by byte, comes out as
// a note of the machine's (Machine::note, through the callback it is given), one line each. It is
// how a program that owns the screen can still tell the person at the host why something did not
// work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"

namespace pc {

class MessagePort : public PortDevice {
  public:
    static constexpr uint16_t PORT = 0xE9;
    // A line longer than this is cut there, so that a runaway program cannot fill the host.
    static constexpr size_t LONGEST_LINE = 200;

    MessagePort(const DeviceContext& context, std::function<void(const std::string&)> note);
    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

  private:
    std::function<void(const std::string&)> note_;
    PortClaim claim_;
    std::string line_;
};

}  // namespace pc
