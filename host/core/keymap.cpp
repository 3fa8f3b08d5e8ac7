/*
 * Turns host input of three kinds into set-1 scancodes: key names given in options, SDL scancodes
 * from a window and raw bytes from a terminal. Characters from both the window and the terminal
 * are looked up with key_for_character, so the tables here hold just the keys that type no letter,
 * digit or punctuation mark. A terminal reports no key releases, so its path writes press and
 * release together through append_stroke, while scancode_for_sdl returns the bare make code.
 * Nothing is remembered from one call to the next.
 */
#include "host/core/keymap.h"

#include <SDL_scancode.h>

#include <array>
#include <cctype>
#include <string>

namespace pc {

namespace {

struct NamedKey {
    const char* name;
    uint8_t scancode;
};

// The names are lower case because special_key_for_name lowers its input and not the table. The
// array size must equal the number of rows: a spare row would hold a null name, which the string
// comparison there cannot take.
constexpr std::array<NamedKey, 14> SPECIAL_KEYS = {{
    {"up", SCAN_UP},
    {"down", SCAN_DOWN},
    {"left", SCAN_LEFT},
    {"right", SCAN_RIGHT},
    {"f1", SCAN_F1},
    {"f2", SCAN_F1 + 1},
    {"f3", SCAN_F1 + 2},
    {"f4", SCAN_F1 + 3},
    {"f5", SCAN_F1 + 4},
    {"f6", SCAN_F1 + 5},
    {"f7", SCAN_F1 + 6},
    {"f8", SCAN_F1 + 7},
    {"f9", SCAN_F1 + 8},
    {"f10", SCAN_F10},
}};

// Several SDL keys may share one scancode: keypad 7 and the grey Home key both give 0x47.
struct SdlKey {
    SDL_Scancode sdl;
    uint8_t scancode;
};

// Keys without a character of their own (the typing keys come from key_for_character).
constexpr SdlKey SDL_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, SCAN_ESC},
    {SDL_SCANCODE_RETURN, SCAN_ENTER},
    {SDL_SCANCODE_KP_ENTER, SCAN_ENTER},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_SPACE, SCAN_SPACE},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_RCTRL, 0x1D},
    {SDL_SCANCODE_LSHIFT, SCAN_LEFT_SHIFT},
    {SDL_SCANCODE_RSHIFT, SCAN_RIGHT_SHIFT},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_RALT, 0x38},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_UP, SCAN_UP},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_LEFT, SCAN_LEFT},
    {SDL_SCANCODE_RIGHT, SCAN_RIGHT},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, SCAN_DOWN},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
};

// The character that the key at this position types on a US keyboard, unshifted.
char us_character(int sdl) {
    // Counts on SDL numbering A to Z and 1 to 9 without gaps: SDL_SCANCODE_C is A + 2 and gives
    // 'c'. SDL puts 0 after 9, so it has its own case below.
    if (sdl >= SDL_SCANCODE_A && sdl <= SDL_SCANCODE_Z) return char('a' + (sdl - SDL_SCANCODE_A));
    if (sdl >= SDL_SCANCODE_1 && sdl <= SDL_SCANCODE_9) return char('1' + (sdl - SDL_SCANCODE_1));
    switch (sdl) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_MINUS:
            return '-';
        case SDL_SCANCODE_EQUALS:
            return '=';
        case SDL_SCANCODE_LEFTBRACKET:
            return '[';
        case SDL_SCANCODE_RIGHTBRACKET:
            return ']';
        case SDL_SCANCODE_BACKSLASH:
            return '\\';
        case SDL_SCANCODE_SEMICOLON:
            return ';';
        case SDL_SCANCODE_APOSTROPHE:
            return '\'';
        case SDL_SCANCODE_GRAVE:
            return '`';
        case SDL_SCANCODE_COMMA:
            return ',';
        case SDL_SCANCODE_PERIOD:
            return '.';
        case SDL_SCANCODE_SLASH:
            return '/';
        default:
            // Tells scancode_for_sdl to go on to the function keys and the table.
            return 0;
    }
}

// A shifted character becomes four codes in this order: left shift down, key down, key up, left
// shift up.
void append_stroke(const KeyStroke& stroke, std::vector<uint8_t>& codes) {
    auto press = press_codes(stroke);
    auto release = release_codes(stroke);
    codes.insert(codes.end(), press.begin(), press.end());
    codes.insert(codes.end(), release.begin(), release.end());
}

void append_plain(uint8_t scancode, std::vector<uint8_t>& codes) {
    append_stroke(KeyStroke{scancode, false, 0}, codes);
}

}  // namespace

std::vector<uint8_t> press_codes(const KeyStroke& key) {
    if (key.shifted) return {SCAN_LEFT_SHIFT, key.scancode};
    return {key.scancode};
}

// The key is let go before the shift, the reverse of press_codes, so that the shift is held for as
// long as the key is down.
std::vector<uint8_t> release_codes(const KeyStroke& key) {
    uint8_t release = uint8_t(key.scancode | SCAN_BREAK_BIT);
    if (key.shifted) return {release, uint8_t(SCAN_LEFT_SHIFT | SCAN_BREAK_BIT)};
    return {release};
}

std::optional<KeyStroke> special_key_for_name(std::string_view name) {
    std::string lower;
    // std::tolower is undefined for negative values, which a plain char above 0x7F can be; hence
    // the cast.
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& key : SPECIAL_KEYS)
        if (lower == key.name) return KeyStroke{key.scancode, false, 0};
    return std::nullopt;
}

uint8_t scancode_for_sdl(int sdl_scancode) {
    if (char c = us_character(sdl_scancode)) {
        // The stroke's shift flag is not needed: us_character gives unshifted characters, and a
        // shift key held in the window arrives as a key of its own.
        auto key = key_for_character(c);
        return key ? key->scancode : 0;
    }
    // F1 to F10 are consecutive in both numberings: F3 is 0x3B + 2 = 0x3D. F11 and F12 do not
    // continue the set-1 run, so they are rows of SDL_KEYS.
    if (sdl_scancode >= SDL_SCANCODE_F1 && sdl_scancode <= SDL_SCANCODE_F10)
        return uint8_t(SCAN_F1 + (sdl_scancode - SDL_SCANCODE_F1));
    for (const SdlKey& key : SDL_KEYS)
        if (key.sdl == sdl_scancode) return key.scancode;
    return 0;
}

void terminal_codes(const char* bytes, size_t length, std::vector<uint8_t>& codes) {
    constexpr char ESC = 0x1B;
    constexpr char DEL = 0x7F;
    for (size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        // An arrow needs three bytes in this read: with ESC [ A at i = 0 and length 3, i + 2 is
        // the last valid index. A lone ESC fails the test and is looked up as a character below.
        if (c == ESC && i + 2 < length && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
            uint8_t arrow = 0;
            switch (bytes[i + 2]) {
                case 'A':
                    arrow = SCAN_UP;
                    break;
                case 'B':
                    arrow = SCAN_DOWN;
                    break;
                case 'C':
                    arrow = SCAN_RIGHT;
                    break;
                case 'D':
                    arrow = SCAN_LEFT;
                    break;
                default:
                    break;
            }
            if (arrow) {
                append_plain(arrow, codes);
                // Together with the loop's own ++i this passes all three bytes of the sequence.
                i += 2;
                continue;
            }
        }
        if (c == DEL) c = '\b';
        if (auto key = key_for_character(c)) append_stroke(*key, codes);
    }
}

}  // namespace pc
