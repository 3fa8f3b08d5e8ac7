// Busy-waits through the machine's poll services: the same reads at the same virtual times,
// the same interrupts and the same counts as a plain loop of reads, with skipping on and off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/tests/poll_record.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

constexpr uint16_t WORD_OFFSET = 0xF0;
constexpr uint16_t VGA_STATUS = 0x3DA;

struct PollCase {
    const char* name;
    bool bios_word;  // the BIOS-data word, else the VGA input status
    uint8_t mask;
    bool interrupts_on;
    uint16_t pit_divisor;  // of the timer whose handler bumps the word
    uint32_t max_polls;
};

// What a run of waits leaves behind, to be compared between the ways of waiting.

PollCase current_case;
bool use_service;
pc::testing::PollRecord record;

void bump_word() {
    record.handler_at.push_back(pc::Machine::current().now());
    pc::bios_data_write32(WORD_OFFSET, pc::bios_data_read32(WORD_OFFSET) + 1);
    pc::out8(0x20, 0x20);
}

uint32_t read_once() {
    return current_case.bios_word ? pc::bios_data_read32(WORD_OFFSET) : pc::in8(VGA_STATUS);
}

// The loop as a program writes it without the service: one read after another, counted.
pc::PollResult plain_poll(uint32_t while_equal) {
    pc::PollResult r;
    do {
        r.value = read_once();
        ++r.polls;
    } while ((r.value & current_case.mask) == while_equal && r.polls < current_case.max_polls);
    return r;
}

pc::PollResult service_poll(uint32_t while_equal) {
    if (current_case.bios_word)
        return pc::poll_bios_data32(WORD_OFFSET, while_equal, current_case.max_polls);
    return pc::poll_port8(VGA_STATUS, current_case.mask, uint8_t(while_equal),
                          current_case.max_polls);
}

void waiting_program() {
    pc::cli();
    pc::set_vector(0x08, pc::far_address(bump_word));
    pc::out8(0x43, 0x36);
    pc::out8(0x40, uint8_t(current_case.pit_divisor));
    pc::out8(0x40, uint8_t(current_case.pit_divisor >> 8));
    if (current_case.interrupts_on) pc::sti();
    // Each wait starts from what the previous one ended on, some with a few reads between.
    uint32_t seen = read_once() & current_case.mask;
    for (int wait = 0; wait < 40; ++wait) {
        pc::PollResult r = use_service ? service_poll(seen) : plain_poll(seen);
        record.values.push_back(r.value);
        record.polls.push_back(r.polls);
        record.returned_at.push_back(pc::Machine::current().now());
        seen = r.value & current_case.mask;
        for (int i = 0; i < wait % 3; ++i) seen = read_once() & current_case.mask;
    }
    pc::sti();
    read_once();
}

pc::testing::PollRecord run_case(bool skipping, bool service) {
    use_service = service;
    return pc::testing::run_recorded(skipping, waiting_program, record);
}

class PollService : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollService, WaitsExactlyAsThePlainLoopBothWays) {
    current_case = GetParam();
    const pc::testing::PollRecord reference = run_case(false, false);
    const pc::testing::PollRecord plain_service = run_case(false, true);
    const pc::testing::PollRecord skipping = run_case(true, true);
    pc::testing::expect_same_waits(reference, plain_service, skipping, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PollService,
    ::testing::Values(
        // A word that a timer handler bumps about every millisecond.
        PollCase{"WordBumpedByTheTimer", true, 0xFF, true, 1193, UINT32_MAX},
        // The same with a bound far below the wait: the count runs out first.
        PollCase{"WordWithFewPollsAllowed", true, 0xFF, true, 11930, 700},
        // Interrupts off: the request stays pending, the word never moves, every wait runs out.
        PollCase{"WordWithInterruptsOff", true, 0xFF, false, 1193, 5000},
        // The retrace bit, with timer interrupts between the reads.
        PollCase{"RetraceBit", false, 0x08, true, 1193, UINT32_MAX},
        // The whole status byte: display enable changes within every line.
        PollCase{"WholeStatusByte", false, 0xFF, true, 60, UINT32_MAX},
        // The retrace bit with a bound shorter than a frame.
        PollCase{"RetraceBitWithFewPollsAllowed", false, 0x08, false, 1193, 3000}),
    [](const ::testing::TestParamInfo<PollCase>& param_info) {
        return std::string(param_info.param.name);
    });

}  // namespace
