#include "clock/clock.h"

#include "common/pc_equates.h"
#include "platform/pc.h"

namespace shared_clock {

void clock_writer_step(ClockWriter& writer) {
    writer.interrupt_count = uint16_t(writer.interrupt_count + 1);
    if (writer.interrupt_count == CLOCK_STEP_INTERRUPTS) {
        writer.interrupt_count = 0;
        writer.clock_value += 1;
        pc::bios_data_write32(SHARED_CLOCK_OFFSET, writer.clock_value);
    }
}

void wait_next_step(ClockReader& reader) {
    for (;;) {
        uint32_t value = pc::bios_data_read32(SHARED_CLOCK_OFFSET);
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
