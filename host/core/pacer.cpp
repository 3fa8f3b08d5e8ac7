/*
 * Measures virtual time's lead over the host clock, forgetting a lag beyond 100 ms.
 */
#include "host/core/pacer.h"

namespace pc {

int64_t Pacer::ahead_of_clock(VirtualTime now, int64_t host_ns) {
    // Nanoseconds times 1000 give picoseconds.
    int64_t reference = int64_t(origin_ps_) + (host_ns - origin_ns_) * 1000;
    int64_t ahead = int64_t(now) - reference;
    if (ahead < -LARGEST_LAG_PS) {
        restart(now, host_ns);
        ahead = 0;
    }
    return ahead;
}

}  // namespace pc
