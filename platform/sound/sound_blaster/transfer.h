// A DSP transfer and its byte clock: while a transfer runs, byte slot n (n >= 1) comes at
// start + n * P / R picoseconds, P / R the slot's length in lowest terms. The DSP pulls a byte
// in each slot; the output places each frame at the slot of its last byte and, for a steady
// run of slots, works out the pattern the resampler follows. Both read the same clock, so it
// lives here, between them. The slot arithmetic is inline: it runs for every byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "platform/machine/virtual_time.h"

namespace pc::sb {

// k slots on: floor(k * P / R) picoseconds and k * P mod R.
struct SlotStride {
    VirtualTime ps = 0;
    uint64_t remainder = 0;
};

// Slot n's time start + floor(n * P / R), with n * P mod R: the slots after it follow by
// adding strides, the remainder carried.
struct SlotClock {
    VirtualTime at = 0;
    uint64_t remainder = 0;
    // `den` is R; both remainders are below it, so their sum never wraps.
    void step(const SlotStride& s, uint64_t den) {
        remainder += s.remainder;
        const bool carry = remainder >= den;
        at += s.ps + carry;
        remainder -= carry ? den : 0;
    }
    VirtualTime ahead(const SlotStride& s, uint64_t den) const {
        return at + s.ps + (remainder >= den - s.remainder);
    }
};

struct Transfer {
    // The card pulls its bytes from DMA at least this often while a transfer runs.
    static constexpr VirtualTime FETCH_INTERVAL = PS_PER_MS;

    bool active = false;
    bool paused = false;
    bool auto_initialise = false;
    bool high_speed = false;  // takes no command until reset
    bool stereo = false;
    bool signed_samples = false;  // C0h family with mode bit 4
    uint32_t block_bytes = 0;
    uint32_t bytes_left = 0;
    // Byte slot n (n >= 1) of the transfer comes at start + n / byte rate.
    VirtualTime start = 0;
    uint64_t slots_done = 0;
    // The slot of the wake rearm worked out last and its time, kept while the slots and
    // the block stand still; at that very time the slots due are known without dividing.
    uint64_t armed_slot = ~uint64_t(0);
    VirtualTime armed_at = 0;
    uint64_t clock_number = 0;            // counts restarts of the slot clock
    uint64_t rate_num = 1, rate_den = 1;  // bytes per second
    // The same as picoseconds per byte, P / R in lowest terms: slot n is at n * P / R.
    uint64_t slot_ps_num = 1, slot_ps_den = 1;
    VirtualTime frame_period = 1;     // slot_time of one frame's bytes, at least 1
    uint64_t slots_per_interval = 1;  // at least one per FETCH_INTERVAL
    // The clock stands at slot slots_done + 1; the strides step it on by one and two
    // slots, and the interval's finds the wake's slot, all without dividing.
    SlotClock next;
    SlotStride one, two, interval;
    uint64_t slot_ps_reciprocal = 0;  // floor((2^64 - 1) / P)
    bool have_left = false;
    uint8_t left = 0x80;

    // The byte clock starts over at `now`, at `rate_num / rate_den` bytes per second.
    void restart_clock(VirtualTime now, uint64_t bytes_num, uint64_t bytes_den) {
        start = now;
        slots_done = 0;
        ++clock_number;
        rate_num = bytes_num;
        rate_den = bytes_den;
        const uint64_t num = PS_PER_SECOND * rate_den;
        const uint64_t g = std::gcd(num, rate_num);
        slot_ps_num = num / g;
        slot_ps_den = rate_num / g;
        frame_period = std::max<VirtualTime>(1, slot_time(stereo ? 2 : 1));
        slots_per_interval = std::max<uint64_t>(1, slots_by(FETCH_INTERVAL));
        armed_slot = ~uint64_t(0);
        one = stride_of(1);
        two = stride_of(2);
        interval = stride_of(slots_per_interval - 1);
        slot_ps_reciprocal = ~uint64_t(0) / slot_ps_num;
        next = clock_at(1);
    }

    // As event_time(n, rate_num, rate_den) gives it, without its 128-bit division.
    VirtualTime slot_time(uint64_t n) const { return mul_div(n, slot_ps_num, slot_ps_den); }

    // Slots P / R apart by time t: floor(t * R / P), which is events_by(t, rate_num, rate_den).
    uint64_t slots_by(VirtualTime t) const { return mul_div(t, slot_ps_den, slot_ps_num); }

    // Exactly the slots n >= 1 with slot_time(n) <= t: slots_by can fall one short of the slot
    // that slot_time puts exactly at t.
    uint64_t slots_come_by(VirtualTime t) const {
        const uint64_t n = slots_by(t);
        return slot_time(n + 1) <= t ? n + 1 : n;
    }

    // The products wrap in 64 bits, but what is left of them is the remainder, below R.
    SlotClock clock_at(uint64_t n) const {
        const VirtualTime ps = slot_time(n);
        return {start + ps, n * slot_ps_num - ps * slot_ps_den};
    }

    SlotStride stride_of(uint64_t k) const {
        const VirtualTime ps = slot_time(k);
        return {ps, k * slot_ps_num - ps * slot_ps_den};
    }

    // Slots m >= 0 on from the next one come by `now` while r + m * P < (now + 1 - at) * R,
    // for the clock's time `at` and remainder r: ceil(D / P) of them, D that difference, which
    // the reciprocal of P gives without dividing. A gap too long for 64 bits takes the
    // general rule.
    uint64_t slots_due(VirtualTime now) const {
        uint64_t d = 0;
        if (__builtin_mul_overflow(now - next.at + 1, slot_ps_den, &d))
            return slots_come_by(now - start) - slots_done;
        const uint64_t n = d - next.remainder - 1;
        // The estimate r >= (2^64 - P) / P makes n * r / 2^64 fall at most one short of
        // floor(n / P).
        uint64_t q = uint64_t((unsigned __int128)n * slot_ps_reciprocal >> 64);
        q += n - q * slot_ps_num >= slot_ps_num;
        return q + 1;
    }

    // The slot a frame at `at` would have come in, if any.
    bool slot_of(VirtualTime at, uint64_t& slot) const {
        if (at <= start) return false;
        const VirtualTime since = at - start;
        slot = slots_come_by(since);
        return slot >= 1 && slot_time(slot) == since;
    }
};

}  // namespace pc::sb
