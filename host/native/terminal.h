// The host terminal: stop signals for every run, and keys from the terminal when there is no
// window. Raw mode (no line editing, no echo) is left again on every way out: a normal end,
// exit(), a stop signal that forces the end, and a crash.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
    // Ends the process now as a second signal would: the outputs that can be kept are made
    // whole, the run's files deleted, the terminal restored; then `line` and `status`.
    [[noreturn]] static void end_at_once(const char* line, int status);
};

// A wait that may never end (the window's start-up asks a display server, which may never
// answer): while it lives, a first stop signal ends the process at once, and so does the time
// limit, with `line` and status `status`.
class WaitLimit {
  public:
    WaitLimit(std::chrono::milliseconds limit, std::string line, int status);
    ~WaitLimit();
    WaitLimit(const WaitLimit&) = delete;
    WaitLimit& operator=(const WaitLimit&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool over_ = false;
    std::thread watcher_;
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
