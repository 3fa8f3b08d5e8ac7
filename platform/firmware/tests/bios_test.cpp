// BIOS keyboard and video services.
#include "platform/firmware/bios.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/chips/keyboard.h"
#include "platform/chips/pic.h"
#include "platform/chips/vga.h"
#include "platform/firmware/scancodes.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

TEST(Bios, TypedAheadKeysComeOutInOrderWithScanCodes) {
    MachineFixture f;
    f.type("3251");
    static uint16_t keys[4];
    f.run([] {
        for (auto& k : keys) k = pc::bios_wait_key();
    });
    EXPECT_EQ(keys[0], 0x0433);
    EXPECT_EQ(keys[1], 0x0332);
    EXPECT_EQ(keys[2], 0x0635);
    EXPECT_EQ(keys[3], 0x0231);
}

TEST(Bios, MoreTypedAheadKeysThanTheBufferHoldsAreKept) {
    MachineFixture f;
    f.type("abcdefghijklmnopqrstuvwxyz");
    static std::string got;
    got.clear();
    f.run([] {
        for (int i = 0; i < 26; ++i) got += char(pc::bios_wait_key() & 0xFF);
    });
    EXPECT_EQ(got, "abcdefghijklmnopqrstuvwxyz");
}

TEST(Bios, KeysPressedWhileWaitingArriveThroughTheKeyboardInterrupt) {
    MachineFixture f;
    f.press_at(0.5, 0x1E);  // 'a'
    static uint16_t key;
    static pc::VirtualTime at;
    f.run([] {
        key = pc::bios_wait_key();
        at = pc::Machine::current().now();
    });
    EXPECT_EQ(key, 0x1E61);
    EXPECT_NEAR(pc::to_seconds(at), 0.5, 0.01);
}

TEST(Bios, WaitingForAKeyThatCannotComeEndsTheRun) {
    MachineFixture f;
    EXPECT_THROW(f.run([] { pc::bios_wait_key(); }), pc::InputExhausted);
}

TEST(Bios, WithTheKeyboardLineMaskedKeysOnlyReachPort60) {
    MachineFixture f;
    f.press_at(0.1, pc::SCAN_ESC);
    static uint8_t seen;
    f.run([] {
        pc::out8(0x21, pc::in8(0x21) | 0x02);
        pc::Machine& m = pc::Machine::current();
        while (m.now() < pc::from_seconds(0.15)) seen = pc::in8(0x60);
    });
    EXPECT_EQ(seen, pc::SCAN_ESC);
    EXPECT_EQ(f.machine().bios().keys_waiting(), 0u);
}

// The code was read at port 60h while the line was masked: opening the line later brings no
// keyboard interrupt, and so no second copy of the key in the buffer. A code that is still
// waiting when the line opens is collected as usual.
TEST(Bios, ACodeReadWhileMaskedIsNotCollectedWhenTheLineOpens) {
    MachineFixture f;
    f.press_at(0.1, pc::SCAN_ESC, 1.0);
    f.press_at(0.3, 0x1E, 1.0);  // 'a', waiting: nobody reads port 60h after 0.2 s
    static uint8_t seen;
    static bool requested_after_read, requested_while_waiting;
    f.run([] {
        pc::out8(0x21, pc::in8(0x21) | 0x02);
        pc::Machine& m = pc::Machine::current();
        while (m.now() < pc::from_seconds(0.2)) seen = pc::in8(0x60);
        requested_after_read = m.pic().requests(0) & 0x02;
        while (m.now() < pc::from_seconds(0.4)) pc::in8(0x64);
        requested_while_waiting = m.pic().requests(0) & 0x02;
        pc::out8(0x21, pc::in8(0x21) & ~0x02);
        pc::in8(0x64);
    });
    EXPECT_EQ(seen, pc::SCAN_ESC);
    EXPECT_FALSE(requested_after_read);
    EXPECT_TRUE(requested_while_waiting);
    EXPECT_EQ(f.machine().bios().keys_waiting(), 1u);  // the 'a', not the Esc
}

TEST(Bios, ModeSetsClearTheScreen) {
    MachineFixture f;
    f.run([] {
        pc::dos_print("junk$");
        pc::bios_set_video_mode(0x13);
        pc::physical(0xA0000)[5] = 9;
        pc::bios_set_video_mode(0x13);
        EXPECT_EQ(pc::physical(0xA0000)[5], 0);
        pc::bios_set_video_mode(0x03);
    });
    EXPECT_EQ(f.machine().vga().mode(), 0x03);
    for (const auto& line : f.text_lines()) EXPECT_EQ(line, "");
}

}  // namespace

namespace {

TEST(Bios, ModifierAndLockKeysOnlyChangeFlags) {
    pc::testing::MachineFixture f;
    for (uint8_t code : std::initializer_list<uint8_t>{0x1D, 0x38, 0x3A, 0x45, 0x46}) {
        f.press_at(0.1, code, 0.05);
    }
    f.press_at(0.4, 0x2A, 0.2);   // left shift held ...
    f.press_at(0.5, 0x1E, 0.05);  // ... over 'a'
    static uint16_t key;
    f.run([] { key = pc::bios_wait_key(); });
    EXPECT_EQ(key, 0x1E41);  // 'A', and nothing before it
}

}  // namespace
