// The sound menu's screens byte for byte and its key handling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/launcher.h"
#include "launcher/texts.h"
#include "platform/firmware/bios.h"
#include "platform/testing/machine_fixture.h"

namespace {

using launcher::LauncherState;
using pc::testing::MachineFixture;

// Lives at namespace scope because the lambdas given to run capture nothing. Each test that runs
// the menu first assigns a fresh LauncherState, so no answer carries over from one case to the
// next.
LauncherState menu_state;

// The length is passed because the heading has no terminator; building the string from the pointer
// alone would read past its end.
std::string heading() {
    return std::string(reinterpret_cast<const char*>(launcher::heading_text()), 35);
}

const std::string DEVICE_SCREEN_REST =
    "\n\r\n\rSelect your sound-machine...\n\r1.  Blasia (MONO)\n\r2.  Blasia PRO (STEREO)\n\r"
    "3.  Malgusia \n\r4.  Cisia \n\r\n\r";
const std::string PORT_SCREEN =
    "Select port number...\n\r1.  P210    2.  P220   ....   ?. P2?0\n\r";
const std::string IRQ_SCREEN = "\n\rSelect IRQ...\n\r1.IRQ1  3.IRQ3  5.IRQ5  7.IRQ7\n\r";
const std::string DMA_SCREEN = "\n\rSelect DMA...\n\r1. DMA1   2.DMA2  ...  ?.DMA?\n\r";

// The keys typed ahead of the run, then the values the state must hold after it. The cases are
// brace lists, so a change in field order has to be made in them too.
struct MenuCase {
    std::string keys;
    uint8_t sound_enabled, use_gus, card_type;
    uint16_t port_base;
    uint8_t irq_number, dma_channel;
};

class SoundMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(SoundMenu, AnswersGoIntoTheirOwnFieldsOnly) {
    const MenuCase& c = GetParam();
    MachineFixture f;
    f.type(c.keys);
    menu_state = LauncherState{};
    f.run([] { launcher::sound_menu(menu_state); });
    const launcher::SoundConfig& cfg = menu_state.block.config;
    EXPECT_EQ(menu_state.sound_enabled, c.sound_enabled);
    EXPECT_EQ(menu_state.use_gus, c.use_gus);
    EXPECT_EQ(cfg.card_type, c.card_type);
    EXPECT_EQ(cfg.port_base, c.port_base);
    EXPECT_EQ(cfg.irq_number, c.irq_number);
    EXPECT_EQ(cfg.dma_channel, c.dma_channel);
    // Never asked: these keep their defaults.
    EXPECT_EQ(cfg.mix_rate, 22000);
    EXPECT_EQ(cfg.timer_source, 0);
    EXPECT_EQ(cfg.restart_order, 0x80);
    EXPECT_EQ(cfg.output_flags, 0x01);
    EXPECT_EQ(cfg.master_volume, 100);
    EXPECT_EQ(f.machine().bios().keys_waiting(), 0u) << "every typed key was taken";
}

// In "3251", 3 picks the UltraSound, 2 gives port 220h, 5 the IRQ and 1 the DMA channel. Device
// keys 1 and 2 are stored the other way round, as card types 2 and 1. In the fifth case x, 5, 0
// and Escape are dropped before 2 is taken, then q and 0 before 1 (port 210h), 8 before 3, and 9
// and 8 before 7. Its literal is split after \x1b because a following 2 would be read as part of
// the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Keys, SoundMenu,
    ::testing::Values(MenuCase{"3251", 1, 1, 3, 0x220, 5, 1},
                      MenuCase{"1973", 1, 0, 2, 0x290, 7, 3},
                      MenuCase{"2251", 1, 0, 1, 0x220, 5, 1}, MenuCase{"4", 0, 0, 1, 0x220, 7, 1},
                      // Keys a screen does not accept are passed over without a trace.
                      MenuCase{"x50\x1b"
                               "2q0"
                               "1"
                               "8"
                               "3"
                               "9"
                               "8"
                               "7",
                               1, 0, 1, 0x210, 3, 7},
                      MenuCase{"1"
                               "2"
                               "2460"
                               "3"
                               "6",
                               1, 0, 2, 0x220, 3, 6}));

TEST(SoundMenuText, ScreensAreExactBytesAndPrintedOnceEach) {
    MachineFixture f;
    f.type("2a251");  // 'a' on the port screen is ignored
    menu_state = LauncherState{};
    f.run([] { launcher::sound_menu(menu_state); });
    // Comparing the whole console also proves that no key is echoed and that the ignored 'a' does
    // not print the port screen again.
    EXPECT_EQ(f.console(), heading() + DEVICE_SCREEN_REST + PORT_SCREEN + IRQ_SCREEN + DMA_SCREEN);
}

TEST(SoundMenuText, NoSoundEndsTheMenuAfterTheFirstScreen) {
    MachineFixture f;
    f.type("4");
    menu_state = LauncherState{};
    f.run([] { launcher::sound_menu(menu_state); });
    EXPECT_EQ(f.console(), heading() + DEVICE_SCREEN_REST);
    const launcher::SoundConfig defaults;
    // Comparing the whole record also covers the fields that MenuCase does not list.
    EXPECT_EQ(std::memcmp(&menu_state.block.config, &defaults, sizeof defaults), 0);
}

TEST(SoundMenuText, RecordIsPackedLittleEndianAndFollowedByTheModuleName) {
    launcher::ConfigBlock block;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
    // The low byte comes first: 20h 02h is port 220h, and F0h 55h is 55F0h, the mix rate of
    // 22,000.
    const uint8_t expected[14] = {0x20, 0x02, 1, 7, 0xF0, 0x55, 1, 0, 0, 0x80, 1, 100, 100, 100};
    EXPECT_EQ(std::memcmp(bytes, expected, 14), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 14), "orbe.$$$");
}

}  // namespace
