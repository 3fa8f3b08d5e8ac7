// The machine a host builds from its options. Every host and every test that runs a host makes
// its machine here, so that an option about the machine means the same wherever it is given.
#pragma once

#include "host/core/options/options.h"
#include "platform/machine/machine.h"

namespace pc {

// A headless run never sleeps; any other paces itself to the host's clock or sound.
MachineSettings machine_settings(const HostOptions& options);

}  // namespace pc
