/*
 * Predicts refreshes on a grid of origin and period in whole nanoseconds, and judges from measured
 * present times whether presents follow the display.
 */
#include "host/core/refresh.h"

#include <algorithm>

namespace pc {

RefreshClock::RefreshClock(double rate_hz, int64_t origin_ns)
    : rate_hz_(rate_hz > 0 ? rate_hz : DEFAULT_RATE_HZ),
      period_ns_(int64_t(1e9 / rate_hz_ + 0.5)),
      origin_ns_(origin_ns) {}

int64_t RefreshClock::next_after(int64_t t_ns) const {
    // Division truncates toward zero, so times before the origin count backwards from it: origin
    // 100, period 10 and t 85 give 100 - 14 / 10 * 10 = 90.
    if (t_ns < origin_ns_) return origin_ns_ - (origin_ns_ - t_ns - 1) / period_ns_ * period_ns_;
    return origin_ns_ + ((t_ns - origin_ns_) / period_ns_ + 1) * period_ns_;
}

bool presents_wait_for_refresh(const std::vector<int64_t>& present_ns, int64_t period_ns) {
    if (present_ns.empty()) return false;
    // The median, so that one slow start-up present or one early return decides nothing.
    std::vector<int64_t> sorted = present_ns;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    // Half a period is enough to count as waiting.
    return sorted[sorted.size() / 2] * 2 >= period_ns;
}

}  // namespace pc
