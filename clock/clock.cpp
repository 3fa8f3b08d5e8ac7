#include "clock/clock.h"

#include "common/pc_equates.h"
#include "platform/program/pc.h"

namespace shared_clock {

void clock_writer_step(ClockWriter& writer) {
    writer.interrupt_count = uint16_t(writer.interrupt_count + 1);
    if (writer.interrupt_count == CLOCK_STEP_INTERRUPTS) {
        writer.interrupt_count = 0;
        writer.clock_value += 1;
        pc::bios_data_write32(SHARED_CLOCK_OFFSET, writer.clock_value);
    }
}

namespace {

// The wait's next read of the clock. While the value seen last comes back, is not past the
// target and the stall count has room, a read only counts; the machine makes that run of
// reads in one go and the count is taken from it. The read that ends the run is returned
// for the wait to look at as it looks at every read.
uint32_t next_clock_read(ClockReader& reader) {
    if (int32_t(reader.last_seen) > reader.clock_target ||
        reader.polls_unchanged >= STALLED_CLOCK_POLLS)
        return pc::bios_data_read32(SHARED_CLOCK_OFFSET);
    const uint32_t counted_room = STALLED_CLOCK_POLLS - reader.polls_unchanged;
    pc::PollResult run =
        pc::poll_bios_data32(SHARED_CLOCK_OFFSET, reader.last_seen, counted_room + 1);
    reader.polls_unchanged += run.polls - 1;
    return run.value;
}

}  // namespace

void wait_next_step(ClockReader& reader) {
    for (;;) {
        uint32_t value = next_clock_read(reader);
        if (int32_t(value) > reader.clock_target) break;
        if (value != reader.last_seen) {
            reader.last_seen = value;
            reader.polls_unchanged = 0;
        } else if (reader.polls_unchanged < STALLED_CLOCK_POLLS) {
            ++reader.polls_unchanged;
        } else if (pc::in8(common::KEYBOARD_DATA) == common::SCAN_ESC_MAKE) {
            break;
        }
    }
    reader.clock_target += 1;
}

void resynchronise(ClockReader& reader) {
    reader.clock_target = int32_t(pc::bios_data_read32(SHARED_CLOCK_OFFSET));
}

}  // namespace shared_clock
