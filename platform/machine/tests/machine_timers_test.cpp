// The machine's timers against a plain model of them: the earliest deadline runs first and of
// equal deadlines the timer added first, at the later of its deadline and the time already
// reached; callbacks that re-arm themselves or arm, move and disarm others, deadlines in the
// past, and timers removed in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/chips/pic.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"

namespace {

struct Fired {
    int id;
    pc::VirtualTime at;
    bool operator==(const Fired&) const = default;
};

// What the k-th callback does, the same for the machine and the model.
struct Action {
    enum Kind { REARM_SELF, ARM_OTHER, DISARM_OTHER, NOTHING } kind;
    size_t other;  // an index into the timers still there
    // Picoseconds from the time of the callback; a negative value asks for a deadline in the past.
    int64_t delta;
};

// Seeds a fresh generator from k alone, so machine and model draw the same action for the same
// callback number. Picks 0 to 4 re-arm the timer itself, 5 and 6 arm another, 7 disarms another, 8
// and 9 do nothing.
Action action_for(uint64_t k) {
    std::mt19937_64 rng(k * 0x9E3779B97F4A7C15ull + 17);
    const uint64_t pick = rng() % 10;
    // The zeros and the repeated 1000 make equal deadlines likely, so the tie rule is tested; -5
    // gives a deadline already past.
    const int64_t deltas[] = {0, 0, 1, 7, 1000, 1000, 250'000, 3'000'000, -5};
    const int64_t delta = deltas[rng() % std::size(deltas)];
    const size_t other = size_t(rng() % 64);
    if (pick < 5) return {Action::REARM_SELF, other, delta};
    if (pick < 7) return {Action::ARM_OTHER, other, delta};
    if (pick < 8) return {Action::DISARM_OTHER, other, delta};
    return {Action::NOTHING, other, delta};
}

// Stops at zero instead of wrapping round the unsigned time: now 3 with delta -5 gives 0, now 10
// gives 5.
pc::VirtualTime shifted(pc::VirtualTime now, int64_t delta) {
    return delta < 0 && now < uint64_t(-delta) ? 0 : pc::VirtualTime(int64_t(now) + delta);
}

// The model: timers in the order they were added.
struct ModelTimer {
    int id;
    bool armed = false;
    pc::VirtualTime deadline = 0;
};

struct Model {
    std::vector<ModelTimer> timers;
    pc::VirtualTime now = 0;
    uint64_t callbacks = 0;
    std::vector<Fired> fired;

    // The timer is already disarmed here, so it stays so unless the action arms it; ARM_OTHER may
    // also land on this same timer.
    void run(size_t index) {
        const int id = timers[index].id;
        fired.push_back({id, now});
        const Action a = action_for(callbacks++);
        if (a.kind == Action::REARM_SELF) {
            timers[index].armed = true;
            timers[index].deadline = shifted(now, a.delta);
        } else if (a.kind == Action::ARM_OTHER) {
            ModelTimer& t = timers[a.other % timers.size()];
            t.armed = true;
            t.deadline = shifted(now, a.delta);
        } else if (a.kind == Action::DISARM_OTHER) {
            timers[a.other % timers.size()].armed = false;
        }
    }

    // Searches again after each callback, because a callback may arm, move or disarm a timer that
    // is due. An index equal to timers.size() means none is due; the strict comparison keeps the
    // timer added first among equals.
    void advance_to(pc::VirtualTime until) {
        for (;;) {
            size_t due = timers.size();
            for (size_t i = 0; i < timers.size(); ++i)
                if (timers[i].armed && timers[i].deadline <= until &&
                    (due == timers.size() || timers[i].deadline < timers[due].deadline))
                    due = i;
            if (due == timers.size()) break;
            // A deadline in the past does not turn time back: at now 1000, one of 995 runs at
            // 1000.
            now = std::max(now, timers[due].deadline);
            timers[due].armed = false;
            run(due);
        }
        now = until;
    }
};

// timers and ids run in parallel and in the order added, like the model's list, so one index names
// the same timer on both sides.
struct MachineSide {
    pc::Machine machine;
    std::vector<pc::Timer*> timers;
    std::vector<int> ids;
    uint64_t callbacks = 0;
    std::vector<Fired> fired;

    void add(int id) {
        ids.push_back(id);
        // Captures the id, not the index, because removing an earlier timer shifts the index.
        timers.push_back(&machine.add_timer([this, id] { run(id); }));
    }
    void run(int id) {
        fired.push_back({id, machine.now()});
        const Action a = action_for(callbacks++);
        const size_t self = size_t(std::find(ids.begin(), ids.end(), id) - ids.begin());
        if (a.kind == Action::REARM_SELF)
            timers[self]->arm_at(shifted(machine.now(), a.delta));
        else if (a.kind == Action::ARM_OTHER)
            timers[a.other % timers.size()]->arm_at(shifted(machine.now(), a.delta));
        else if (a.kind == Action::DISARM_OTHER)
            timers[a.other % timers.size()]->disarm();
    }
    void remove(size_t index) {
        machine.remove_timer(*timers[index]);
        timers.erase(timers.begin() + long(index));
        ids.erase(ids.begin() + long(index));
    }
};

TEST(MachineTimers, RunInTheOrderOfAPlainModel) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        MachineSide side;
        Model model;
        model.now = side.machine.now();
        int next_id = 0;
        for (int step = 0; step < 300; ++step) {
            // 0 adds a timer, 1 removes one, 2 to 5 arm, 6 disarms and 7 to 9 move time on. With
            // fewer than two timers it adds regardless, so the modulo by the size does not meet
            // zero; a 1 with just two timers falls through to arming.
            const auto what = static_cast<uint32_t>(rng() % 10);
            if (what == 0 || side.timers.size() < 2) {
                side.add(next_id);
                model.timers.push_back({next_id, false, 0});
                ++next_id;
            } else if (what == 1 && side.timers.size() > 2) {
                const size_t index = rng() % side.timers.size();
                side.remove(index);
                model.timers.erase(model.timers.begin() + long(index));
            } else if (what < 6) {
                // Armed from outside: often at a deadline another timer already has.
                const size_t index = rng() % side.timers.size();
                const pc::VirtualTime at = rng() % 3 == 0 ? side.machine.now() + 1000 * (rng() % 4)
                                                          : side.machine.now() + rng() % 5'000'000;
                side.timers[index]->arm_at(at);
                model.timers[index].armed = true;
                model.timers[index].deadline = at;
            } else if (what == 6) {
                const size_t index = rng() % side.timers.size();
                side.timers[index]->disarm();
                model.timers[index].armed = false;
            } else {
                // Half the steps are 0, 1000 or 2000 ps, which can end exactly on a deadline; a
                // step of 0 still runs what is due now.
                const pc::VirtualTime step_ps = rng() % 2 ? 1000 * (rng() % 3) : rng() % 4'000'000;
                side.machine.advance(step_ps);
                model.advance_to(model.now + step_ps);
                ASSERT_EQ(side.machine.now(), model.now);
            }
        }
        ASSERT_EQ(side.fired.size(), model.fired.size()) << "seed " << seed;
        EXPECT_EQ(side.fired, model.fired) << "seed " << seed;
        EXPECT_GT(side.fired.size(), 100u) << "seed " << seed;
    }
}

// idle_until_interrupt against idle() called again and again, with timers that raise an
// interrupt line at irregular times, others that raise none, and the BIOS's own timer: after
// every interrupt the caller sees the same time and count, and every handler runs at the same
// time.
struct IdleSide {
    pc::Machine machine;
    std::vector<pc::VirtualTime> handled;  // when each handler ran
    pc::Timer* raising = nullptr;
    pc::Timer* quiet = nullptr;
    uint64_t raised = 0;

    // The handler takes no arguments, so it finds its side here; idle_through sets this before it
    // turns interrupts on and clears it at the end.
    static IdleSide* running;
    static void handler() {
        running->handled.push_back(pc::Machine::current().now());
        pc::out8(0x20, 0x20);
    }

    IdleSide() {
        raising = &machine.add_timer([this] {
            machine.pic().request(3);
            std::mt19937_64 rng(++raised);
            raising->arm_at(machine.now() + 1 + rng() % (3 * pc::PS_PER_MS));
        });
        quiet = &machine.add_timer([this] { quiet->arm_at(machine.now() + 250 * pc::PS_PER_US); });
    }
};
IdleSide* IdleSide::running = nullptr;

struct Seen {
    pc::VirtualTime now;
    uint64_t taken;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> idle_through(IdleSide& side, pc::VirtualTime length, bool at_once) {
    pc::MachineScope scope(side.machine);
    IdleSide::running = &side;
    pc::Machine& m = side.machine;
    m.set_vector(0x0B, m.far_address(IdleSide::handler));
    pc::out8(0x21, uint8_t(pc::in8(0x21) & ~0x08));
    side.raising->arm_at(m.now() + 10'000);
    side.quiet->arm_at(m.now() + 3'000);
    m.sti();
    std::vector<Seen> seen;
    uint64_t taken = m.interrupts_taken();
    const pc::VirtualTime end = m.now() + length;
    while (m.now() < end) {
        if (at_once)
            m.idle_until_interrupt(end);
        else
            m.idle(end - m.now());
        // Notes only returns after which the count has changed, since the two ways may loop a
        // different number of times. The braces evaluate left to right, so taken is ready for the
        // next pass.
        if (m.interrupts_taken() != taken) seen.push_back({m.now(), taken = m.interrupts_taken()});
    }
    // A last entry, even without a new interrupt, so that the end time and total are compared too.
    seen.push_back({m.now(), m.interrupts_taken()});
    IdleSide::running = nullptr;
    return seen;
}

TEST(MachineTimers, IdlingUntilAnInterruptSeesWhatEachIdleSees) {
    const pc::VirtualTime length = 300 * pc::PS_PER_MS;
    IdleSide one_by_one, at_once;
    const std::vector<Seen> reference = idle_through(one_by_one, length, false);
    const std::vector<Seen> fast = idle_through(at_once, length, true);
    EXPECT_EQ(fast, reference);
    EXPECT_EQ(at_once.handled, one_by_one.handled);
    // The intervals average about 1.5 ms, so 300 ms give roughly 200 handler runs; the floor of
    // 150 shows that the lists compared are not nearly empty.
    EXPECT_GT(one_by_one.handled.size(), 150u);
    EXPECT_GT(reference.size(), 150u);
}

}  // namespace
