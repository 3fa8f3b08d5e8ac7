/*
 * Checks both browser input functions against fixed tables and, for letters and digits, by a round
 * trip through the keymap. The functions keep no state, so the cases are independent and can be
 * added in any order. Each failure prints the code or line that caused it.
 */
#include "host/web/browser_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/keymap.h"
#include "platform/firmware/scancodes.h"

namespace pc {
namespace {

// The keys the show's menu and Esc need, and the ones whose codes are easy to get wrong.
TEST(BrowserKeys, PhysicalKeysGiveTheirSet1Codes) {
    struct Case {
        const char* code;
        uint8_t scancode;
    };
    const Case cases[] = {
        {"Escape", SCAN_ESC},
        {"Digit1", 0x02},
        {"Digit0", 0x0B},
        {"Enter", SCAN_ENTER},
        {"NumpadEnter", SCAN_ENTER},
        {"Space", SCAN_SPACE},
        {"ShiftLeft", SCAN_LEFT_SHIFT},
        {"ShiftRight", SCAN_RIGHT_SHIFT},
        {"ArrowUp", SCAN_UP},
        {"ArrowLeft", SCAN_LEFT},
        {"ArrowRight", SCAN_RIGHT},
        {"ArrowDown", SCAN_DOWN},
        {"F1", SCAN_F1},
        {"F10", SCAN_F10},
        {"Numpad5", 0x4C},
        {"Delete", 0x53},
    };
    for (const Case& c : cases) EXPECT_EQ(scancode_for_browser_code(c.code), c.scancode) << c.code;
}

// Goes from the character to the browser's code, to the scan code and back: 'a' becomes "KeyA",
// then 1Eh, then 'a' again. A row with its neighbour's scan code would come back as the wrong
// character.
TEST(BrowserKeys, LettersAndDigitsTypeTheirCharacters) {
    for (char c = 'a'; c <= 'z'; ++c) {
        std::string code = std::string("Key") + char(c - 'a' + 'A');
        EXPECT_EQ(scancode_character(scancode_for_browser_code(code), false), uint8_t(c)) << code;
    }
    for (char c = '0'; c <= '9'; ++c) {
        std::string code = std::string("Digit") + c;
        EXPECT_EQ(scancode_character(scancode_for_browser_code(code), false), uint8_t(c)) << code;
    }
}

TEST(BrowserKeys, KeysThePcLacksGiveNothing) {
    // "keya" and "Key" hold the lookup to whole, case-sensitive names.
    for (const char* code : {"", "MetaLeft", "ContextMenu", "F11", "F12", "IntlBackslash", "keya",
                             "Key", "AudioVolumeUp"})
        EXPECT_EQ(scancode_for_browser_code(code), 0) << code;
}

TEST(BrowserKeys, ATapOnAMenuLineTypesTheDigitOfTheEntryThere) {
    struct Case {
        std::string_view line;
        int column;
        char digit;
    };
    // The first line is 23 characters long, so column 22 is its last. Column 15 of the IRQ line is
    // the gap before the 5 and still belongs to 3. In the DMA line "?." is no entry, so the 2
    // reaches on past it.
    const Case cases[] = {
        {"2.  Blasia PRO (STEREO)", 0, '2'},
        {"2.  Blasia PRO (STEREO)", 22, '2'},
        {"2.  Blasia PRO (STEREO)", 23, 0},  // beyond the line's text
        {"1.IRQ1  3.IRQ3  5.IRQ5  7.IRQ7", 2, '1'},
        {"1.IRQ1  3.IRQ3  5.IRQ5  7.IRQ7", 8, '3'},
        {"1.IRQ1  3.IRQ3  5.IRQ5  7.IRQ7", 15, '3'},
        {"1.IRQ1  3.IRQ3  5.IRQ5  7.IRQ7", 29, '7'},
        {"1. DMA1   2.DMA2  ...  ?.DMA?", 25, '2'},
        {"Select your sound-machine...", 3, 0},
        {"  1. indented", 0, 0},
        {"  1. indented", 2, '1'},
        {"Version 3.02", 9, 0},  // a number inside a word is no entry
        {"", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_digit_at(c.line, c.column), c.digit) << c.line << " @" << c.column;
}

}  // namespace
}  // namespace pc
