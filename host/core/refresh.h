// When the display refreshes, as far as the window can tell: its rate from the display mode,
// its phase from presents that waited for it (vsync). Where presents do not wait (no vsync, as
// on a virtual X server), the window keeps the same rate with a timer of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

class RefreshClock {
  public:
    // What a display that names no rate most likely has.
    static constexpr double DEFAULT_RATE_HZ = 60.0;

    // `rate_hz` as the display mode gives it (0 when unknown); `origin_ns` a refresh.
    RefreshClock(double rate_hz, int64_t origin_ns);
    double rate_hz() const { return rate_hz_; }
    int64_t period_ns() const { return period_ns_; }
    // The first refresh strictly after `t_ns`.
    int64_t next_after(int64_t t_ns) const;
    // A refresh happened at `t_ns` (a present that waited for it returned): the phase follows.
    void refreshed_at(int64_t t_ns) { origin_ns_ = t_ns; }

  private:
    double rate_hz_;
    int64_t period_ns_;
    int64_t origin_ns_;
};

// Whether presents wait for the refresh, from how long a few presents of the same picture
// took one after the other: on vsync each takes about a period, without it far less.
bool presents_wait_for_refresh(const std::vector<int64_t>& present_ns, int64_t period_ns);

}  // namespace pc
