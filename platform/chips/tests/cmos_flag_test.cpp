// The clock's periodic flag in register C as a program sees it: up after every tick of the
// rate in force since C was last read, ticks falling at whole multiples of the period from
// power-on, whether the periodic interrupt is enabled or not; and the interrupt raised at once
// when it is enabled over a flag already up.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/chips/cmos.h"
#include "platform/chips/pic.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

constexpr uint8_t C_PF = 0x40, C_IRQF = 0x80;

uint8_t read_cmos(uint8_t index) {
    pc::out8(0x70, index);
    return pc::in8(0x71);
}

void write_cmos(uint8_t index, uint8_t value) {
    pc::out8(0x70, index);
    pc::out8(0x71, value);
}

pc::VirtualTime tick_time(uint32_t rate_hz, uint64_t k) {
    return pc::VirtualTime((unsigned __int128)k * pc::PS_PER_SECOND / rate_hz);
}

// Tick k of a rate comes at k * 10^12 / rate picoseconds, rounded down: the first one after
// `after`, looked for from an estimate, is at `up_to` at the latest.
bool tick_between(uint32_t rate_hz, pc::VirtualTime after, pc::VirtualTime up_to) {
    uint64_t k = uint64_t((unsigned __int128)after * rate_hz / pc::PS_PER_SECOND);
    while (k > 1 && tick_time(rate_hz, k - 1) > after) --k;
    while (tick_time(rate_hz, k) <= after) ++k;
    return tick_time(rate_hz, k) <= up_to;
}

struct FlagRead {
    pc::VirtualTime at;
    uint8_t value;
};

struct RateCase {
    uint8_t select;
    uint32_t rate_hz;
};
RateCase rate_case;
std::vector<FlagRead> flag_reads;
std::vector<uint32_t> rates_in_force;

void read_c_at_random_gaps() {
    std::mt19937 rng(rate_case.select);
    pc::Machine& m = pc::Machine::current();
    pc::cli();
    write_cmos(0x0A, uint8_t(0x20 | rate_case.select));
    read_cmos(0x0C);
    for (int i = 0; i < 400; ++i) {
        const auto gap = static_cast<uint32_t>(rng() % 5 == 0 ? rng() % 40'000 : rng() % 300);
        for (uint32_t s = 0; s < gap; ++s) pc::bios_data_read8(0x6C);
        pc::out8(0x70, 0x0C);
        const pc::VirtualTime at = m.now();
        flag_reads.push_back({at, pc::in8(0x71)});
        rates_in_force.push_back(m.cmos().periodic_rate_hz());
    }
}

class CmosFlag : public ::testing::TestWithParam<RateCase> {};

TEST_P(CmosFlag, IsUpExactlyWhenATickCameSinceTheLastRead) {
    rate_case = GetParam();
    flag_reads.clear();
    rates_in_force.clear();
    MachineFixture f;
    f.run(read_c_at_random_gaps);
    ASSERT_EQ(flag_reads.size(), 400u);
    int ups = 0;
    for (size_t i = 1; i < flag_reads.size(); ++i) {
        ASSERT_EQ(rates_in_force[i], rate_case.rate_hz);
        const bool expected =
            tick_between(rate_case.rate_hz, flag_reads[i - 1].at, flag_reads[i].at);
        EXPECT_EQ(bool(flag_reads[i].value & C_PF), expected) << "read " << i;
        EXPECT_FALSE(flag_reads[i].value & C_IRQF) << "read " << i;
        ups += expected;
    }
    // Both answers come up often enough for the comparison to mean something.
    EXPECT_GT(ups, 20);
    EXPECT_LT(ups, 380);
}

// Rate select 3 is 8,192 Hz, whose period is not a whole number of picoseconds.
INSTANTIATE_TEST_SUITE_P(Rates, CmosFlag,
                         ::testing::Values(RateCase{6, 1024}, RateCase{3, 8192}, RateCase{10, 64},
                                           RateCase{1, 256}),
                         [](const ::testing::TestParamInfo<RateCase>& param_info) {
                             return std::to_string(param_info.param.rate_hz) + "Hz";
                         });

uint32_t irq8_taken = 0;
void count_irq8() {
    ++irq8_taken;
    read_cmos(0x0C);
    pc::out8(0xA0, 0x20);
    pc::out8(0x20, 0x20);
}

TEST(CmosFlagRules, AFlagAlreadyUpRaisesTheInterruptAsSoonAsItIsEnabled) {
    irq8_taken = 0;
    MachineFixture f;
    f.run([] {
        pc::Machine& m = pc::Machine::current();
        pc::cli();
        pc::set_vector(0x70, pc::far_address(count_irq8));
        pc::out8(0xA1, pc::in8(0xA1) & 0xFE);
        read_cmos(0x0C);
        // Two milliseconds with the interrupt off: the flag goes up, no line is raised.
        for (int s = 0; s < 2000; ++s) pc::bios_data_read8(0x6C);
        EXPECT_TRUE(m.cmos().reg(0x0C) & C_PF);
        EXPECT_FALSE(m.pic().requests(1) & 0x01);
        write_cmos(0x0B, uint8_t(read_cmos(0x0B) | 0x40));
        EXPECT_TRUE(m.pic().requests(1) & 0x01);
        EXPECT_TRUE(m.cmos().reg(0x0C) & C_IRQF);
        pc::sti();
        EXPECT_EQ(irq8_taken, 1u);
        // Enabled, it ticks on: about a thousand more in a second.
        const pc::VirtualTime second_later = m.now() + pc::PS_PER_SECOND;
        while (m.now() < second_later) pc::bios_data_read8(0x6C);
        EXPECT_NEAR(double(irq8_taken), 1025.0, 1.0);
        // Off again: the flag still comes up, no interrupt does.
        pc::cli();
        write_cmos(0x0B, uint8_t(read_cmos(0x0B) & ~0x40));
        read_cmos(0x0C);
        pc::sti();
        const uint32_t taken = irq8_taken;
        for (int s = 0; s < 3000; ++s) pc::bios_data_read8(0x6C);
        EXPECT_EQ(irq8_taken, taken);
        EXPECT_TRUE(read_cmos(0x0C) & C_PF);
        EXPECT_FALSE(read_cmos(0x0C) & C_PF);
    });
}

TEST(CmosFlagRules, ANewRateCountsItsTicksFromPowerOn) {
    MachineFixture f;
    f.run([] {
        pc::Machine& m = pc::Machine::current();
        pc::cli();
        // 2 Hz: ticks at every half second of virtual time.
        write_cmos(0x0A, 0x2F);
        read_cmos(0x0C);
        while (m.now() < pc::PS_PER_SECOND + pc::PS_PER_SECOND / 4) pc::bios_data_read8(0x6C);
        read_cmos(0x0C);
        while (m.now() < pc::PS_PER_SECOND + pc::PS_PER_SECOND / 2 - 10 * pc::BUS_SLICE)
            pc::bios_data_read8(0x6C);
        EXPECT_FALSE(read_cmos(0x0C) & C_PF);
        while (m.now() < pc::PS_PER_SECOND + pc::PS_PER_SECOND / 2 + 10 * pc::BUS_SLICE)
            pc::bios_data_read8(0x6C);
        EXPECT_TRUE(read_cmos(0x0C) & C_PF);
    });
}

}  // namespace
