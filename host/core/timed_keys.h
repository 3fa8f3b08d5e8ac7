// The keys of the command line: --keys typed ahead into the BIOS buffer before the program
// starts, and --key-at pressed on the virtual keyboard at their times and released KEY_HOLD
// later.
#pragma once

#include <vector>

#include "host/core/options/options.h"
#include "platform/machine/machine.h"

namespace pc {

class TimedKeys {
  public:
    TimedKeys(Machine& machine, const HostOptions& options);
    ~TimedKeys();
    TimedKeys(const TimedKeys&) = delete;
    TimedKeys& operator=(const TimedKeys&) = delete;

    // Presses and releases still to come: while there are any, a program waiting for a key
    // may still get one.
    int pending() const { return pending_; }

  private:
    Machine& machine_;
    std::vector<Timer*> timers_;
    int pending_ = 0;
};

// Gives make and break codes to the virtual keyboard, as the keyboard controller takes them.
void give_scancodes(Machine& machine, const std::vector<uint8_t>& codes);

}  // namespace pc
