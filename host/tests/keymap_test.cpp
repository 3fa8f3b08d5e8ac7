/*
 * Pins the scancodes that keys turn into on their ways to the machine: from characters, from SDL's
 * key events and from the raw bytes of a terminal, and also the names that timed keys go by.
 * Throughout, a release is the code of the press plus 0x80, and a shifted character wraps its key
 * in a press and a release of left Shift.
 */
#include "host/core/keymap.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "host/core/options/options.h"

namespace pc {
namespace {

using Codes = std::vector<uint8_t>;

// Shift (0x2A) has to go down before the key and come up after it (0xAA); in another order the
// machine could read the plain character.
TEST(HostKeys, PressAndReleaseHoldShiftAroundShiftedCharacters) {
    auto a = key_for_character('a');
    auto upper = key_for_character('A');
    ASSERT_TRUE(a && upper);
    EXPECT_EQ(press_codes(*a), (Codes{0x1E}));
    EXPECT_EQ(release_codes(*a), (Codes{0x9E}));
    EXPECT_EQ(press_codes(*upper), (Codes{0x2A, 0x1E}));
    EXPECT_EQ(release_codes(*upper), (Codes{0x9E, 0xAA}));
}

// The function returns a single byte, so the arrows come without a prefix byte. 0 stands for a key
// without a code, and Window::take_event() then passes nothing on.
TEST(HostKeys, WindowKeysAsSetOneMakeCodes) {
    struct Case {
        SDL_Scancode sdl;
        uint8_t code;
    };
    for (const Case& c :
         std::vector<Case>{{SDL_SCANCODE_A, 0x1E},         {SDL_SCANCODE_Q, 0x10},
                           {SDL_SCANCODE_Z, 0x2C},         {SDL_SCANCODE_M, 0x32},
                           {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_9, 0x0A},
                           {SDL_SCANCODE_0, 0x0B},         {SDL_SCANCODE_ESCAPE, 0x01},
                           {SDL_SCANCODE_RETURN, 0x1C},    {SDL_SCANCODE_SPACE, 0x39},
                           {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
                           {SDL_SCANCODE_MINUS, 0x0C},     {SDL_SCANCODE_SLASH, 0x35},
                           {SDL_SCANCODE_LSHIFT, 0x2A},    {SDL_SCANCODE_RSHIFT, 0x36},
                           {SDL_SCANCODE_LCTRL, 0x1D},     {SDL_SCANCODE_LALT, 0x38},
                           {SDL_SCANCODE_UP, 0x48},        {SDL_SCANCODE_DOWN, 0x50},
                           {SDL_SCANCODE_LEFT, 0x4B},      {SDL_SCANCODE_RIGHT, 0x4D},
                           {SDL_SCANCODE_F1, 0x3B},        {SDL_SCANCODE_F10, 0x44},
                           {SDL_SCANCODE_F12, 0x58},       {SDL_SCANCODE_APPLICATION, 0},
                           {SDL_SCANCODE_UNKNOWN, 0}})
        EXPECT_EQ(scancode_for_sdl(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
}

// A known escape sequence becomes one key: Esc [ A is the up arrow, 0x48 and 0xC8. An unknown one
// falls apart into its characters, so Esc [ Z gives Esc, the bracket and a shifted Z, and the q
// after it is still read as a key of its own.
TEST(HostKeys, TerminalBytesBecomeStrokes) {
    struct Case {
        std::string bytes;
        Codes codes;
    };
    for (const Case& c : std::vector<Case>{
             {"a", {0x1E, 0x9E}},
             {"A", {0x2A, 0x1E, 0x9E, 0xAA}},
             {"\r", {0x1C, 0x9C}},
             {"\n", {0x1C, 0x9C}},
             {"\x7f", {0x0E, 0x8E}},
             {" ", {0x39, 0xB9}},
             {"\x1b", {0x01, 0x81}},
             {"\x1b[A", {0x48, 0xC8}},
             {"\x1bOD\x1b[B", {0x4B, 0xCB, 0x50, 0xD0}},
             {"\x1b[", {0x01, 0x81, 0x1A, 0x9A}},  // Esc, then '['
             {"\x1b[Zq", {0x01, 0x81, 0x1A, 0x9A, 0x2A, 0x2C, 0xAC, 0xAA, 0x10, 0x90}},  // unknown
             {"\x01\x80", {}},  // Ctrl-A and a byte above ASCII have no key
         }) {
        Codes codes;
        terminal_codes(c.bytes.data(), c.bytes.size(), codes);
        EXPECT_EQ(codes, c.codes) << testing::PrintToString(c.bytes);
    }
}

// Upper and lower case are alike in names, and a single character names its own key. A name that
// is not known gives no key at all, which is kept apart from a scancode of 0; f11 is among those
// although f10 is known.
TEST(HostKeys, NamesForTimedKeys) {
    struct Case {
        const char* name;
        std::optional<uint8_t> code;
    };
    for (const Case& c : std::vector<Case>{{"esc", 0x01},
                                           {"Enter", 0x1C},
                                           {"space", 0x39},
                                           {"x", 0x2D},
                                           {"up", 0x48},
                                           {"RIGHT", 0x4D},
                                           {"f1", 0x3B},
                                           {"f10", 0x44},
                                           {"f11", std::nullopt},
                                           {"", std::nullopt},
                                           {"escape-key", std::nullopt}}) {
        auto key = parse_key_name(c.name);
        EXPECT_EQ(key ? std::optional<uint8_t>(key->scancode) : std::nullopt, c.code) << c.name;
    }
}

}  // namespace
}  // namespace pc
