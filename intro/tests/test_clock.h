// A stand-in for the launcher's timer: the PIT at 1,024 interrupts a second driving the
// shared clock's writer step, with the keyboard interrupt masked as the launcher masks it.
#pragma once

namespace intro_testing {

// Installs the writer with a fresh private pair. Call inside the program run.
void install_test_clock();

// A program entry for MachineFixture::run: the test clock, then vexora.
void run_vexora_with_clock();

}  // namespace intro_testing
