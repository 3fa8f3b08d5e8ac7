/*
 * Asks the user for the sound hardware and stores the answers in the launcher's state. sound_menu
 * prints a screen, blocks in key_in until one of that screen's keys comes, and stores the result
 * before it prints the next. Choice 4 ends the menu at once; the other three go on to port, IRQ
 * and DMA.
 */
#include "launcher/launcher.h"
#include "launcher/texts.h"

namespace launcher {

namespace {

// Line breaks are line feed before carriage return.
#define NL "\n\r"
const char PORT_SCREEN[] =
    "Select port number..." NL "1.  P210    2.  P220   ....   ?. P2?0" NL "$";
const char IRQ_SCREEN[] = NL "Select IRQ..." NL "1.IRQ1  3.IRQ3  5.IRQ5  7.IRQ7" NL "$";
const char DMA_SCREEN[] = NL "Select DMA..." NL "1. DMA1   2.DMA2  ...  ?.DMA?" NL "$";
const char DEVICE_CHOICES[] =
    NL NL "Select your sound-machine..." NL "1.  Blasia (MONO)" NL "2.  Blasia PRO (STEREO)" NL
          "3.  Malgusia " NL "4.  Cisia " NL NL "$";
#undef NL

// Only the character code counts; everything but the screen's own keys is passed over.
char key_in(const char* accepted) {
    for (;;) {
        char c = char(pc::bios_wait_key() & 0xFF);
        // The result is one of the accepted characters, so callers can subtract '0' without a
        // range check.
        for (const char* a = accepted; *a; ++a)
            if (c == *a) return c;
    }
}

void print_device_screen() {
    // The extra byte holds the '$' that ends a string for DOS printing.
    char heading[HEADING_LENGTH + 1];
    for (size_t i = 0; i < HEADING_LENGTH; ++i) heading[i] = char(heading_text()[i]);
    heading[HEADING_LENGTH] = '$';
    pc::dos_print(heading);
    pc::dos_print(DEVICE_CHOICES);
}

}  // namespace

void sound_menu(LauncherState& state) {
    SoundConfig& config = state.block.config;
    print_device_screen();
    switch (key_in("1234")) {
        case '1':
            state.sound_enabled = 1;
            config.card_type = CARD_SB_MONO;
            break;
        case '2':
            state.sound_enabled = 1;
            config.card_type = CARD_SB_PRO_STEREO;
            break;
        case '3':
            state.use_gus = 1;
            state.sound_enabled = 1;
            config.card_type = CARD_GUS;
            break;
        case '4':
            // Returning here leaves config as it was on entry.
            state.sound_enabled = 0;
            return;
    }
    pc::dos_print(PORT_SCREEN);
    // Key 2 gives 0x200 + 0x10 * 2 = 0x220; the accepted keys keep the base within 0x210 to 0x290.
    config.port_base = uint16_t(0x200 + 0x10 * (key_in("123456789") - '0'));
    pc::dos_print(IRQ_SCREEN);
    config.irq_number = uint8_t(key_in("1357") - '0');
    pc::dos_print(DMA_SCREEN);
    config.dma_channel = uint8_t(key_in("1234567") - '0');
}

}  // namespace launcher
