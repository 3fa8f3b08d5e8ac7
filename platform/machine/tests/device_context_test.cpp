// Devices stand on their context alone: a bus, a timeline, an audio output, memory and their
// interrupt lines, with no machine around them, behave as they do inside one.
#include "platform/machine/device_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/chips/keyboard.h"
#include "platform/chips/pit.h"
#include "platform/chips/vga.h"
#include "platform/machine/virtual_time.h"

namespace {

// A timeline that anyone may move on, as only the machine may do to its own.
class BareTimeline : public pc::Timeline {
  public:
    void run_to(pc::VirtualTime t) {
        run_due_events(t);
        now_ = t;
    }
};

struct Bench {
    pc::PortBus bus;
    BareTimeline timeline;
    pc::AudioOutput audio;
    std::vector<uint8_t> memory = std::vector<uint8_t>(pc::MEMORY_SIZE, 0xEE);
    pc::DeviceContext context{bus, timeline, audio, memory.data()};
};

TEST(DeviceContext, TheTimerRaisesItsLineAtEachPeriodOnTheTimeline) {
    Bench b;
    std::vector<pc::VirtualTime> raised;
    pc::Pit pit(b.context, pc::InterruptLine([&](bool high) {
                    if (high) raised.push_back(b.timeline.now());
                }));
    constexpr uint32_t DIVISOR = 11932;  // about 100 Hz
    b.bus.write8(0x43, 0x34);            // channel 0, low then high byte, mode 2
    b.bus.write8(0x40, uint8_t(DIVISOR));
    b.bus.write8(0x40, uint8_t(DIVISOR >> 8));
    b.timeline.run_to(pc::from_seconds(0.5));
    ASSERT_EQ(raised.size(), 49u);  // the 50th period ends just after half a second
    for (size_t k = 0; k < raised.size(); ++k) {
        const pc::VirtualTime due =
            pc::event_time_rate<pc::PIT_CLOCK_NUM, pc::PIT_CLOCK_DEN>((k + 1) * DIVISOR);
        EXPECT_EQ(raised[k], due) << "period " << k + 1;
    }
}

TEST(DeviceContext, TheKeyboardRaisesItsLineForACodeAndLowersItWhenTheCodeIsRead) {
    Bench b;
    std::vector<bool> edges;
    pc::Keyboard keyboard(b.context, pc::InterruptLine([&](bool high) { edges.push_back(high); }));
    keyboard.host_scancode(0x1E);
    b.timeline.run_to(pc::PS_PER_MS);
    EXPECT_EQ(edges, std::vector<bool>{true});
    EXPECT_EQ(b.bus.read8(0x64) & 0x01, 0x01);
    EXPECT_EQ(b.bus.read8(0x60), 0x1E);
    EXPECT_EQ(edges, (std::vector<bool>{true, false}));
}

TEST(DeviceContext, TheVgaWritesTheMemoryItIsGivenAndTellsOfEachRetrace) {
    Bench b;
    int frames = 0;
    pc::Vga vga(b.context, [&](pc::Vga& scanned, pc::VirtualTime) {
        EXPECT_EQ(&scanned, &vga);
        ++frames;
    });
    vga.set_mode(0x13);
    EXPECT_EQ(b.memory[pc::Vga::GRAPHICS_ADDRESS], 0x00);
    EXPECT_EQ(b.memory[pc::Vga::GRAPHICS_ADDRESS + 0xFFFF], 0x00);
    EXPECT_EQ(b.memory[pc::Vga::GRAPHICS_ADDRESS + 0x10000], 0xEE);
    b.timeline.run_to(pc::PS_PER_SECOND);
    EXPECT_EQ(frames, 70);  // 70.086 frames a second
    EXPECT_EQ(uint64_t(frames), vga.frames_scanned());
}

}  // namespace
