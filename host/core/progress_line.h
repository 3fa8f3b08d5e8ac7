// One line on the terminal that tells how a headless run is going: virtual seconds done, the
// share of the run when its end is known, frames written and speed. Only when stderr is a
// terminal: pipes, logs and tests get nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/machine/virtual_time.h"

namespace pc {

class ProgressLine {
  public:
    // A line on stderr when it is a terminal; nullptr otherwise.
    static std::unique_ptr<ProgressLine> open_if_terminal();
    ~ProgressLine();  // clears the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws the line, at most a few times a second of host time.
    void update(VirtualTime now, std::optional<VirtualTime> end, uint64_t frames);
    void clear();

    // The text of the line (without terminal controls), for the tests.
    static std::string text(VirtualTime now, std::optional<VirtualTime> end, uint64_t frames,
                            double host_seconds);

  private:
    using Clock = std::chrono::steady_clock;
    ProgressLine() = default;

    Clock::time_point start_ = Clock::now();
    Clock::time_point last_{};
    bool shown_ = false;
};

}  // namespace pc
