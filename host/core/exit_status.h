// The exit statuses of a host besides the program's own, the same for the native executable
// and the page (which shows them when the run ends).
#pragma once

#include "platform/machine/machine.h"

namespace pc {

inline constexpr int EXIT_USAGE = 2;            // unusable command line, or no display
inline constexpr int EXIT_INPUT_EXHAUSTED = 3;  // waits for a key that can no longer come
inline constexpr int EXIT_OUTPUT_INCOMPLETE =
    4;                                // a --wav, --video or --screenshot is missing or short
inline constexpr int EXIT_PROGRAM_MISSING = 5;  // a program file to run was not there
inline constexpr int EXIT_PROGRAM_REFUSED = 6;  // a program file was damaged or foreign
inline constexpr int EXIT_DRIVE_IN_USE = 7;     // another run holds the drive
inline constexpr int EXIT_DRIVE_FULL = 8;       // a write to the drive found no space
inline constexpr int EXIT_UNTIL = 0;            // --until ended the run
inline constexpr int EXIT_WINDOW_CLOSED = 0;
inline constexpr int EXIT_INTERNAL_ERROR = 70;  // also a fault signal inside a program
inline constexpr int EXIT_SIGNAL_BASE = 128;    // + the signal: 130 for Ctrl-C

// The status of a run whose programs went on after the machine failed them.
constexpr int exit_status_for(RunFailure failure) {
    switch (failure) {
        case RunFailure::PROGRAM_MISSING:
            return EXIT_PROGRAM_MISSING;
        case RunFailure::PROGRAM_REFUSED:
            return EXIT_PROGRAM_REFUSED;
        case RunFailure::DRIVE_FULL:
            return EXIT_DRIVE_FULL;
    }
    return EXIT_INTERNAL_ERROR;
}

}  // namespace pc
