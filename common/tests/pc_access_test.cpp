// The shared programming sequences against the machine's own controllers: what each leaves in
// the PIT, the interrupt masks and the CMOS clock, and what the I/O delay costs.
#include "common/pc_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "common/pc_equates.h"
#include "platform/chips/cmos.h"
#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "platform/testing/machine_fixture.h"

namespace {

// A divisor as written and the count the channel should then hold; the two differ only for 0.
struct PitCase {
    uint16_t divisor;
    uint32_t reload;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its divisor
// instead of as raw bytes.
void PrintTo(const PitCase& c, std::ostream* os) {
    *os << "divisor " << c.divisor;
}

class ProgramPit : public testing::TestWithParam<PitCase> {};

TEST_P(ProgramPit, LoadsChannelZeroInModeThree) {
    pc::testing::MachineFixture f;
    common::program_pit(GetParam().divisor);
    EXPECT_EQ(f.machine().pit().divisor(), GetParam().reload);
    EXPECT_EQ(f.machine().pit().mode(), 3);
}

// 0x1234 has two different bytes, so sending them in the wrong order would load 0x3412 and fail.
// The 0 case covers the 16-bit counter's full range of 65,536.
INSTANTIATE_TEST_SUITE_P(Divisors, ProgramPit,
                         testing::Values(PitCase{1165, 1165}, PitCase{0x1234, 0x1234},
                                         PitCase{0, 65536}),
                         [](const testing::TestParamInfo<PitCase>& param_info) {
                             return "Divisor" + std::to_string(param_info.param.divisor);
                         });

// The expected vector, the controller (0 for the master, 1 for the slave) and the line's bit in
// that controller's mask.
struct IrqCase {
    uint8_t irq;
    uint8_t vector;
    int chip;
    uint8_t bit;
};
void PrintTo(const IrqCase& c, std::ostream* os) {
    *os << "IRQ " << int(c.irq);
}

class IrqLine : public testing::TestWithParam<IrqCase> {};

TEST_P(IrqLine, VectorAndMaskBit) {
    const IrqCase& c = GetParam();
    pc::testing::MachineFixture f;
    pc::Pic& pic = f.machine().pic();
    EXPECT_EQ(common::irq_vector(c.irq), c.vector);

    const uint8_t other_chip_before = pic.mask(1 - c.chip);
    // Unmasking first gives a known starting point whatever mask the machine came up with. The
    // masking that follows then has to change the bit, and the last unmasking has to restore the
    // same byte.
    common::set_irq_masked(c.irq, false);
    const uint8_t unmasked = pic.mask(c.chip);
    EXPECT_EQ(unmasked & c.bit, 0);
    common::set_irq_masked(c.irq, true);
    EXPECT_EQ(pic.mask(c.chip), unmasked | c.bit) << "only the line's own bit changes";
    common::set_irq_masked(c.irq, false);
    EXPECT_EQ(pic.mask(c.chip), unmasked);
    EXPECT_EQ(pic.mask(1 - c.chip), other_chip_before);
}

INSTANTIATE_TEST_SUITE_P(Lines, IrqLine,
                         testing::Values(IrqCase{0, 0x08, 0, 0x01}, IrqCase{1, 0x09, 0, 0x02},
                                         IrqCase{7, 0x0F, 0, 0x80}, IrqCase{8, 0x70, 1, 0x01},
                                         IrqCase{10, 0x72, 1, 0x04}, IrqCase{15, 0x77, 1, 0x80}),
                         [](const testing::TestParamInfo<IrqCase>& param_info) {
                             return "Irq" + std::to_string(param_info.param.irq);
                         });

TEST(Cmos, WrittenRegisterReadsBackAtEitherPace) {
    pc::testing::MachineFixture f;
    for (common::CmosPace pace : {common::CmosPace::BACK_TO_BACK, common::CmosPace::IO_DELAY}) {
        const uint8_t a = common::read_cmos(common::CMOS_REGISTER_A, pace);
        const uint8_t rate = a & common::CMOS_A_RATE_MASK;
        // Choosing a rate other than the present one means the write must change the register, so
        // a write that was lost could not pass. A register holding 0x26 would get 0x27, its upper
        // four bits kept.
        const uint8_t other =
            rate == common::CMOS_A_RATE_1024_HZ ? 0x07 : common::CMOS_A_RATE_1024_HZ;
        const uint8_t written = uint8_t((a & ~common::CMOS_A_RATE_MASK) | other);
        common::write_cmos(common::CMOS_REGISTER_A, written, pace);
        // Looks into the chip directly before reading back through the ports, so that matching
        // mistakes in the read and write routines cannot cancel out.
        EXPECT_EQ(f.machine().cmos().reg(common::CMOS_REGISTER_A), written);
        EXPECT_EQ(common::read_cmos(common::CMOS_REGISTER_A, pace), written);
    }
}

TEST(Cmos, TheIoDelayIsOneMoreBusCycleBetweenIndexAndData) {
    pc::testing::MachineFixture f;
    pc::Machine& m = f.machine();
    // Virtual time that passes while the callable runs, which here comes from its port accesses.
    const auto cost = [&](auto&& access) {
        const pc::VirtualTime before = m.now();
        access();
        return m.now() - before;
    };
    const pc::VirtualTime delay = cost([] { common::io_delay(); });
    const pc::VirtualTime plain =
        cost([] { common::read_cmos(common::CMOS_REGISTER_B, common::CmosPace::BACK_TO_BACK); });
    const pc::VirtualTime slow =
        cost([] { common::read_cmos(common::CMOS_REGISTER_B, common::CmosPace::IO_DELAY); });
    EXPECT_GT(delay, 0u);
    // An exact comparison works because the time is the machine's own, not the host's. The slow
    // read makes three port accesses against two, and the extra one must cost just what a lone
    // delay does.
    EXPECT_EQ(slow, plain + delay);
}

}  // namespace
