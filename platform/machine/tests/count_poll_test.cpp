// Delays timed by the timer's count through pc::poll_count_down: the same pairs of reads at the
// same virtual times, the same counts seen and the same interrupts as the plain loop, with
// skipping on and off, across reloads, both counting modes and a handler that reprograms the
// timer in the middle of a wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/tests/poll_record.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

constexpr uint16_t PIT_COUNTER = 0x40;
constexpr uint16_t PIT_CONTROL = 0x43;

struct CountCase {
    const char* name;
    uint8_t control;  // the control word for channel 0
    uint32_t divisor;
    bool interrupts_on;
    uint16_t distance;
    uint32_t max_pairs;
    uint32_t reprogram_every;  // interrupts between new divisors from the handler, 0 = never
    bool latch_first;          // a latch command before each wait: its first pair is the latch's
};

CountCase current_case;
bool use_service;
pc::testing::PollRecord record;

void program_divisor(uint32_t divisor) {
    pc::out8(PIT_CONTROL, current_case.control);
    pc::out8(PIT_COUNTER, uint8_t(divisor));
    pc::out8(PIT_COUNTER, uint8_t(divisor >> 8));
}

void timer_handler() {
    record.handler_at.push_back(pc::Machine::current().now());
    const uint32_t n = uint32_t(record.handler_at.size());
    if (current_case.reprogram_every && n % current_case.reprogram_every == 0)
        program_divisor(current_case.divisor + 977 * (n / current_case.reprogram_every % 3));
    pc::out8(0x20, 0x20);
}

uint16_t read_count() {
    const uint8_t low = pc::in8(PIT_COUNTER);
    return uint16_t(low | pc::in8(PIT_COUNTER) << 8);
}

pc::PollResult plain_wait(uint16_t from) {
    pc::PollResult r;
    do {
        r.value = read_count();
        ++r.polls;
    } while (uint16_t(from - r.value) < current_case.distance && r.polls < current_case.max_pairs);
    return r;
}

void delaying_program() {
    pc::cli();
    pc::set_vector(0x08, pc::far_address(timer_handler));
    program_divisor(current_case.divisor);
    if (current_case.interrupts_on) pc::sti();
    for (int wait = 0; wait < 30; ++wait) {
        if (current_case.latch_first) pc::out8(PIT_CONTROL, 0x00);
        const uint16_t from = read_count();
        if (current_case.latch_first) pc::out8(PIT_CONTROL, 0x00);
        pc::PollResult r = use_service
                               ? pc::poll_count_down(PIT_COUNTER, from, current_case.distance,
                                                     current_case.max_pairs)
                               : plain_wait(from);
        record.values.push_back(r.value);
        record.polls.push_back(r.polls);
        record.returned_at.push_back(pc::Machine::current().now());
        // Some waits start off the slice grid of the one before.
        for (int i = 0; i < wait % 3; ++i) pc::in8(0x21);
    }
    pc::sti();
}

pc::testing::PollRecord run_case(bool skipping, bool service) {
    use_service = service;
    return pc::testing::run_recorded(skipping, delaying_program, record);
}

class CountPoll : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountPoll, WaitsExactlyAsThePlainLoopBothWays) {
    current_case = GetParam();
    const pc::testing::PollRecord reference = run_case(false, false);
    const pc::testing::PollRecord plain_service = run_case(false, true);
    const pc::testing::PollRecord skipping = run_case(true, true);
    pc::testing::expect_same_waits(reference, plain_service, skipping, 2);
}

// 0x36: low then high, square wave; 0x34: low then high, rate generator.
INSTANTIATE_TEST_SUITE_P(
    Delays, CountPoll,
    ::testing::Values(
        // The player's half-millisecond unit on the BIOS's 18.2 Hz timer.
        CountCase{"HalfMillisecondOnTheBiosTimer", 0x36, 65536, true, 1193, 500'000, 0, false},
        // A timer at about 1 kHz: a reload and an interrupt inside almost every wait.
        CountCase{"ReloadsInsideTheWait", 0x36, 1193, true, 1000, 500'000, 0, false},
        CountCase{"RateGenerator", 0x34, 2000, true, 1500, 500'000, 0, false},
        // Interrupts off: the request waits, the count goes on reloading.
        CountCase{"InterruptsOff", 0x36, 3000, false, 2500, 500'000, 0, false},
        // A distance the count never covers: every wait runs out of pairs.
        CountCase{"RunsOutOfPairs", 0x36, 1193, true, 1193, 900, 0, false},
        // The handler gives the timer a new divisor every few interrupts.
        CountCase{"ReprogrammedByTheHandler", 0x36, 5000, true, 4000, 500'000, 2, false},
        CountCase{"RateGeneratorReprogrammed", 0x34, 7000, true, 5000, 500'000, 3, false},
        // Small divisors: a reload every few pairs, interrupts left waiting.
        CountCase{"SmallDivisorSquareWave", 0x36, 40, false, 30, 500'000, 0, false},
        CountCase{"SmallDivisorRateGenerator", 0x34, 50, false, 45, 500'000, 0, false},
        // A latched count answers the first pair of each wait; the live count the rest.
        CountCase{"AfterALatch", 0x36, 65536, true, 1193, 500'000, 0, true}),
    [](const ::testing::TestParamInfo<CountCase>& param_info) {
        return std::string(param_info.param.name);
    });

}  // namespace
