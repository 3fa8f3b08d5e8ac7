/*
 * Feeds the command line's keys to the machine: some go to the BIOS at once, the others get a
 * press timer and a release timer each, which send scancodes to the virtual keyboard.
 */
#include "host/core/timed_keys.h"

#include "host/core/keymap.h"
#include "platform/chips/keyboard.h"
#include "platform/firmware/bios.h"

namespace pc {

TimedKeys::TimedKeys(Machine& machine, const HostOptions& options) : machine_(machine) {
    for (const KeyStroke& key : options.typed_ahead) machine_.bios().type_ahead(key.bios_key());
    for (const TimedKey& timed : options.timed_keys) {
        KeyStroke key = timed.key;
        Timer& press = machine_.add_timer([this, key] {
            --pending_;
            give_scancodes(machine_, press_codes(key));
        });
        Timer& release = machine_.add_timer([this, key] {
            --pending_;
            give_scancodes(machine_, release_codes(key));
        });
        press.arm_at(timed.at);
        release.arm_at(timed.at + KEY_HOLD);
        // Counts both timers of the key; each takes one off when it fires.
        pending_ += 2;
        timers_.push_back(&press);
        timers_.push_back(&release);
    }
}

TimedKeys::~TimedKeys() {
    // The callbacks capture this object, so no timer may outlive it.
    for (Timer* timer : timers_) machine_.remove_timer(*timer);
}

void give_scancodes(Machine& machine, const std::vector<uint8_t>& codes) {
    for (uint8_t code : codes) machine.keyboard().host_scancode(code);
}

}  // namespace pc
