// One line on the terminal that tells how a headless run is going: virtual seconds done, the
// total and share of the run and the time left when its end is known, frames written and
// speed. Only when stderr is a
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

    // Redraws the line, at most a few times a second of host time. Without an `end`, the one
    // expected, if any.
    void update(VirtualTime now, std::optional<VirtualTime> end, uint64_t frames);
    void expect_end(VirtualTime end) { expected_end_ = end; }
    void clear();

    // The text of the line (without terminal controls), for the tests.
    static std::string text(VirtualTime now, std::optional<VirtualTime> end, uint64_t frames,
                            double host_seconds, std::optional<double> seconds_left = std::nullopt);

  private:
    using Clock = std::chrono::steady_clock;
    ProgressLine() = default;

    Clock::time_point start_ = Clock::now();
    Clock::time_point last_{};
    bool shown_ = false;
    std::optional<VirtualTime> expected_end_;
    // The recent speed, virtual seconds per host second: a clip's way to its start runs far
    // faster than its recording, so the time left goes by the last few seconds.
    double speed_ = 0;
    VirtualTime last_virtual_ = 0;
};

}  // namespace pc
