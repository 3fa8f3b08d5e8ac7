// The shared clock: an unsigned 32-bit step counter at 0040:00F0 in the BIOS data area,
// advanced by whichever timer interrupt routine the launcher installed, and polled by vexora
// to pace every frame. Writers and the reader live here so that both programs agree.
#pragma once

#include <cstdint>

namespace shared_clock {

inline constexpr uint16_t SHARED_CLOCK_OFFSET = 0xF0;  // within the BIOS data area
inline constexpr uint16_t CLOCK_STEP_INTERRUPTS = 80;

// A writer's private pair; it keeps its values across start and stop.
struct ClockWriter {
    uint16_t interrupt_count = 0;
    uint32_t clock_value = 1;
};

// First thing in every writer's timer interrupt: one more interrupt, and every 80th one
// stores the next clock value as one whole 32-bit write.
void clock_writer_step(ClockWriter& writer);

// The reader's state in vexora.
struct ClockReader {
    int32_t clock_target = 0;
    // Polls since the clock value last changed; a clock that stands still for long is
    // watched for Esc so the person can still end the show.
    uint32_t polls_unchanged = 0;
    uint32_t last_seen = 0;
};

// About one virtual second of polls (each costs a bus slice) without the clock moving.
inline constexpr uint32_t STALLED_CLOCK_POLLS = 1'000'000;

// Waits until the clock exceeds clock_target (signed comparison), then counts the step.
// If the clock has stood still for STALLED_CLOCK_POLLS polls, an Esc at port 60h also ends
// the wait, so that the caller's Esc test can take the show's exit.
void wait_next_step(ClockReader& reader);

// clock_target = the clock's current value: later waits count from here.
void resynchronise(ClockReader& reader);

}  // namespace shared_clock
