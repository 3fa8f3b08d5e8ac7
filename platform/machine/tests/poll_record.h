// What a run of busy-waits leaves behind, and the comparison the poll tests make of it: the
// plain loop with skipping off is the reference for the service both ways.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/testing/machine_fixture.h"

namespace pc::testing {

struct PollRecord {
    std::vector<uint32_t> values, polls;
    std::vector<VirtualTime> returned_at, handler_at;
    uint64_t interrupts_taken = 0;
    uint64_t polls_skipped = 0;
    bool operator==(const PollRecord& o) const {
        return values == o.values && polls == o.polls && returned_at == o.returned_at &&
               handler_at == o.handler_at && interrupts_taken == o.interrupts_taken;
    }
};

// Runs `program` on a fresh machine; the program fills `record`, which starts empty.
inline PollRecord run_recorded(bool skipping, void (*program)(), PollRecord& record) {
    MachineSettings settings;
    settings.skip_steady_polls = skipping;
    MachineFixture f(settings);
    record = PollRecord{};
    f.run(program);
    record.interrupts_taken = f.machine().interrupts_taken();
    record.polls_skipped = f.machine().polls_skipped();
    return record;
}

// The service gives what the plain loop gives, both ways, and skips only reads it made.
inline void expect_same_waits(const PollRecord& reference, const PollRecord& plain_service,
                              const PollRecord& skipping, uint64_t reads_per_poll) {
    EXPECT_TRUE(plain_service == reference);
    EXPECT_TRUE(skipping == reference);
    EXPECT_EQ(plain_service.polls_skipped, 0u);
    // Every case waits long enough somewhere for a stretch of reads to be skipped.
    EXPECT_GT(skipping.polls_skipped, 0u);
    uint64_t reads_made = 0;
    for (uint32_t n : reference.polls) reads_made += reads_per_poll * n;
    EXPECT_LE(skipping.polls_skipped, reads_made);
}

}  // namespace pc::testing
