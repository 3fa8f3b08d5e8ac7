// The timer's answer for a run of counter read pairs, worked out from the time, against the
// same pairs read one by one: the pair that ends the wait and the count it saw, for both
// counting modes, every kind of divisor, distances around a byte's worth and waits that run
// out of pairs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/chips/pit.h"
#include "platform/machine/machine.h"

namespace {

struct PairsAnswer {
    uint32_t pairs = 0;
    uint16_t last = 0;
    bool operator==(const PairsAnswer&) const = default;
};

// Counter read pairs one bus slice apart, as a program makes them: low byte, then high.
PairsAnswer read_pairs_one_by_one(pc::Machine& m, uint32_t max_pairs, uint16_t from,
                                  uint16_t distance) {
    PairsAnswer answer;
    for (;;) {
        const uint16_t low = m.pit().count_now() & 0xFF;
        m.advance(pc::BUS_SLICE);
        answer.last = uint16_t(low | (m.pit().count_now() & 0xFF00));
        m.advance(pc::BUS_SLICE);
        ++answer.pairs;
        if (uint16_t(from - answer.last) >= distance || answer.pairs >= max_pairs) return answer;
    }
}

struct WaitCase {
    uint8_t control;  // 0x36 square wave, 0x34 rate generator
    uint32_t divisor;
    uint64_t start_ps;   // time into the count at which the pairs begin
    int32_t from_shift;  // `from` is the count at the start plus this
    uint16_t distance;
    uint32_t max_pairs;
};

std::string describe(const WaitCase& c) {
    return "control " + std::to_string(c.control) + " divisor " + std::to_string(c.divisor) +
           " start " + std::to_string(c.start_ps) + " from shift " + std::to_string(c.from_shift) +
           " distance " + std::to_string(c.distance) + " max " + std::to_string(c.max_pairs);
}

void expect_same_answer(const WaitCase& c) {
    pc::Machine m;
    pc::MachineScope scope(m);
    m.out8(0x43, c.control);
    m.out8(0x40, uint8_t(c.divisor));
    m.out8(0x40, uint8_t(c.divisor >> 8));
    m.advance(c.start_ps);
    const uint16_t from = uint16_t(m.pit().count_now() + c.from_shift);
    PairsAnswer worked_out;
    worked_out.pairs =
        m.pit().pairs_until_down(m.now(), c.max_pairs, from, c.distance, worked_out.last);
    const PairsAnswer read = read_pairs_one_by_one(m, c.max_pairs, from, c.distance);
    EXPECT_EQ(worked_out.pairs, read.pairs) << describe(c);
    EXPECT_EQ(worked_out.last, read.last) << describe(c);
}

TEST(PitPairs, ChosenWaitsEndAtThePairReadOneByOne) {
    const WaitCase cases[] = {
        // The player's half-millisecond unit on the BIOS's 18.2 Hz timer.
        {0x36, 65536, 7'000'000, 0, 1193, 500'000},
        {0x34, 65536, 7'000'000, 0, 1193, 500'000},
        // Distances on and around a byte boundary of the count.
        {0x36, 65536, 3'100'000'000, 0, 255, 500'000},
        {0x36, 65536, 3'100'000'000, 0, 256, 500'000},
        {0x36, 65536, 3'100'000'000, 0, 257, 500'000},
        {0x34, 65536, 9'000'000'000, 0, 512, 500'000},
        {0x36, 65536, 1'000'000, 0, 1, 500'000},
        // A reload ends the wait before the distance is covered.
        {0x36, 1193, 300'000'000, 0, 1000, 500'000},
        {0x34, 2000, 1'500'000'000, 0, 1999, 500'000},
        {0x36, 4999, 2'000'000'000, 0, 65535, 500'000},
        // Odd and tiny divisors.
        {0x36, 3, 10'000'000, 0, 2, 500'000},
        {0x34, 2, 10'000'000, 0, 1, 500'000},
        {0x36, 65535, 55'000'000'000, 0, 30000, 500'000},
        // `from` above and below the count at the start.
        {0x36, 65536, 40'000'000'000, 600, 1193, 500'000},
        {0x36, 65536, 40'000'000'000, -600, 1193, 500'000},
        {0x34, 30000, 40'000'000'000, -29000, 500, 500'000},
        // The pairs run out first: the last one is the answer.
        {0x36, 65536, 7'000'000, 0, 1193, 1},
        {0x36, 65536, 7'000'000, 0, 1193, 2},
        {0x36, 65536, 7'000'000, 0, 1193, 100},
        {0x36, 65536, 7'000'000, 0, 65535, 9000},
    };
    for (const WaitCase& c : cases) expect_same_answer(c);
}

TEST(PitPairs, ManyWaitsAtRandomEndAtThePairReadOneByOne) {
    std::mt19937 rng(1996);
    const uint32_t divisors[] = {65536, 65535, 32768, 20000, 1193, 1000, 257, 256, 255, 40, 7, 2};
    const uint16_t distances[] = {1, 2, 100, 255, 256, 257, 511, 1193, 5000, 40000, 65535};
    for (int i = 0; i < 300; ++i) {
        WaitCase c;
        c.control = rng() % 2 ? 0x36 : 0x34;
        c.divisor = divisors[rng() % std::size(divisors)];
        c.start_ps = uint64_t(rng()) * 1000 + rng() % 1000;
        c.from_shift = rng() % 4 == 0 ? int32_t(rng() % 2001) - 1000 : 0;
        c.distance = distances[rng() % std::size(distances)];
        c.max_pairs = static_cast<uint32_t>(rng() % 3 == 0 ? 1 + rng() % 300 : 20'000);
        expect_same_answer(c);
    }
}

}  // namespace
