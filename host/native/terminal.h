// The host terminal: stop signals for every run, and keys from the terminal when there is no
// window. Raw mode (no line editing, no echo) is left again on every way out: a normal end,
// exit(), a stop signal that forces the end, and a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pc {

// SIGINT, SIGTERM and SIGHUP while it lives. The first one asks the run to stop, which the
// host does at its next pace; a second one ends the process at once in case the run no
// longer reaches a pace, after making the outputs that can be kept whole (cleanup.h's
// finishers), deleting the files on the clean-up list and restoring the terminal; its status
// is the first signal's. A fault signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) ends the
// run the same way with one line and status 70. The previous handlers come back at the end.
class StopSignals {
  public:
    // `name` begins the lines the handlers write.
    explicit StopSignals(const char* name);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // While set, the first stop signal ends the process at once: the run is somewhere that
    // never asks (a window that is still being opened).
    static void set_at_once(bool at_once);
    // The signal that asked to stop, 0 while none has.
    static int pending();
};

class Terminal {
  public:
    // A terminal in raw mode when standard input is one; nullptr otherwise.
    static std::unique_ptr<Terminal> open_if_tty();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Takes what has been typed so far, without waiting, as make and break codes.
    void read_codes(std::vector<uint8_t>& codes);
    // Waits until something is typed or the time is up.
    bool wait_readable(int timeout_ms);

  private:
    Terminal() = default;
};

}  // namespace pc
