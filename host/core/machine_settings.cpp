/*
 * Builds the machine's settings from the options; real_time is the opposite of headless, and
 * unnamed fields keep their defaults.
 */
#include "host/core/machine_settings.h"

namespace pc {

MachineSettings machine_settings(const HostOptions& options) {
    MachineSettings settings;
    settings.drive = options.drive;
    settings.real_time = !options.headless;
    settings.sb_dsp_version = options.sb_dsp_version;
    settings.skip_steady_polls = options.skip_steady_polls;
    return settings;
}

}  // namespace pc
