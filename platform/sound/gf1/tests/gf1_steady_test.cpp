// A voice's steady stretch four frames a step gives the sums and the position of the plain
// one-frame-at-a-time rule, wherever in sample memory it plays.
#include "platform/sound/gf1/gf1_steady.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using pc::Gf1SteadyRun;

struct RunCase {
    const char* name;
    uint32_t address;   // of the first frame's sample
    uint32_t fraction;  // of the first frame, in 1/1024
    uint32_t step;
    size_t count;
    double left_weight, right_weight;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// Every byte value, the extremes among them, in an order that puts neighbours far apart.
std::vector<uint8_t> sample_memory() {
    std::vector<uint8_t> dram(Gf1SteadyRun::DRAM_BYTES);
    for (uint32_t a = 0; a < dram.size(); ++a) dram[a] = uint8_t((a * 151) ^ (a >> 5));
    dram[0] = 0x80;  // -128, read after the last byte
    dram[Gf1SteadyRun::DRAM_BYTES - 1] = 0x7F;
    return dram;
}

class Gf1SteadyRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(Gf1SteadyRuns, FourAtATimeGivesThePlainSums) {
    const RunCase c = GetParam();
    static const std::vector<uint8_t> dram = sample_memory();
    const Gf1SteadyRun run{dram.data(),   (c.address << Gf1SteadyRun::FRACTION_BITS) | c.fraction,
                           c.step,        c.count,
                           c.left_weight, c.right_weight};
    // Sums that already hold other voices' levels.
    std::vector<double> plain(2 * c.count + 2), chosen;
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = double(int64_t(i * 7919) - 40000);
    chosen = plain;
    const uint32_t plain_end = pc::add_steady_frames_plain(run, plain.data());
    const uint32_t chosen_end = pc::add_steady_frames(run, chosen.data());
    EXPECT_EQ(chosen_end, plain_end);
    EXPECT_EQ(plain_end, run.position + uint32_t(c.count) * c.step);
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(chosen[i], plain[i]) << "sum " << i;

    std::vector<double> wide(2 * c.count + 2, 0.0);
    const size_t done = pc::add_steady_frames_wide(run, wide.data());
    EXPECT_EQ(done % 4, 0u);
    EXPECT_LE(done, c.count);
    for (size_t i = 2 * done; i < wide.size(); ++i) ASSERT_EQ(wide[i], 0.0) << "past the frames";
}

constexpr uint32_t TOP = Gf1SteadyRun::DRAM_BYTES - 1;
constexpr double FULL = 49152.0 * 15;  // the loudest amplitude at one side

INSTANTIATE_TEST_SUITE_P(
    Runs, Gf1SteadyRuns,
    ::testing::Values(RunCase{"none", 100, 0, 300, 0, 3.0, 5.0},
                      RunCase{"fewer_than_four", 100, 17, 300, 3, 3.0, 5.0},
                      RunCase{"four", 100, 17, 300, 4, 3.0, 5.0},
                      RunCase{"not_a_multiple_of_four", 5000, 1023, 777, 203, FULL, 0.0},
                      RunCase{"standing_still", 6000, 512, 0, 64, FULL, FULL},
                      RunCase{"below_a_sample_a_frame", 7000, 1, 341, 500, 12.0 * 300, 3.0 * 300},
                      RunCase{"a_sample_a_frame", 9, 0, 1024, 257, 1.0, 14.0},
                      RunCase{"many_samples_a_frame", 20000, 999, 40000, 300, FULL, 7.0},
                      RunCase{"fastest", 0, 0, 0xFFFF, 100, 1.0, 1.0},
                      RunCase{"up_to_the_last_pair", TOP - 400, 0, 1024, 400, FULL, FULL},
                      RunCase{"onto_the_last_sample", TOP - 400, 3, 1024, 401, FULL, FULL},
                      RunCase{"at_the_last_sample", TOP, 100, 1, 50, FULL, 2.0},
                      RunCase{"far_short_of_the_top", TOP - 4000, 10, 37, 9, 2.0, FULL}),
    [](const ::testing::TestParamInfo<RunCase>& param_info) {
        return std::string(param_info.param.name);
    });

// Where a frame's next sample would wrap round to address 0, the four-at-a-time form leaves
// the whole run to the plain one.
TEST(Gf1Steady, WideFormDeclinesWhereTheNextSampleWrapsRound) {
    static const std::vector<uint8_t> dram = sample_memory();
    std::vector<double> sums(64, 0.0);
    const Gf1SteadyRun wraps{dram.data(), (TOP - 7) << Gf1SteadyRun::FRACTION_BITS, 1024, 8, 1.0,
                             1.0};
    EXPECT_EQ(pc::add_steady_frames_wide(wraps, sums.data()), 0u);
    Gf1SteadyRun short_of_it = wraps;
    short_of_it.count = 7;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    EXPECT_EQ(pc::add_steady_frames_wide(short_of_it, sums.data()), 4u);
#endif
}

}  // namespace
