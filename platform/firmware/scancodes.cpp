/*
 * Two tables indexed by make code serve both directions: a direct lookup turns a key into its
 * character, and a linear search turns a character back into a key and shift state. Key names give
 * fixed strokes first, and a name of one character falls through to the search. A zero entry marks
 * a key without a character, so zero is never matched.
 */
#include "platform/firmware/scancodes.h"

#include <cctype>

namespace pc {

namespace {
// Set-1 make codes 00h..39h of a US keyboard: the character unshifted and shifted.
constexpr char PLAIN[0x3A] = {0,   27,  '1', '2', '3',  '4', '5', '6',  '7', '8', '9', '0',
                              '-', '=', 8,   9,   'q',  'w', 'e', 'r',  't', 'y', 'u', 'i',
                              'o', 'p', '[', ']', 13,   0,   'a', 's',  'd', 'f', 'g', 'h',
                              'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
                              'b', 'n', 'm', ',', '.',  '/', 0,   '*',  0,   ' '};
constexpr char SHIFTED[0x3A] = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')',
                                '_', '+', 8,   9,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I',
                                'O', 'P', '{', '}', 13,  0,   'A', 'S', 'D', 'F', 'G', 'H',
                                'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
                                'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};
}  // namespace

uint8_t scancode_character(uint8_t scancode, bool shifted) {
    if (scancode >= 0x3A) return 0;
    return uint8_t(shifted ? SHIFTED[scancode] : PLAIN[scancode]);
}

std::optional<KeyStroke> key_for_character(char c) {
    if (c == '\n') c = 13;
    for (uint8_t code = 1; code < 0x3A; ++code) {
        // The lowest code wins, and at each code the unshifted table goes first: space comes out
        // unshifted, but '*' is found as shifted 09h before the plain 37h is reached.
        if (PLAIN[code] == c && c != 0) return KeyStroke{code, false, uint8_t(c)};
        if (SHIFTED[code] == c && c != 0) return KeyStroke{code, true, uint8_t(c)};
    }
    return std::nullopt;
}

std::optional<KeyStroke> key_for_name(const std::string& name) {
    std::string n;
    for (char c : name) n += char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "esc" || n == "escape") return KeyStroke{SCAN_ESC, false, 27};
    if (n == "enter" || n == "return") return KeyStroke{SCAN_ENTER, false, 13};
    if (n == "space") return KeyStroke{SCAN_SPACE, false, ' '};
    if (n == "tab") return KeyStroke{0x0F, false, 9};
    if (n == "backspace") return KeyStroke{0x0E, false, 8};
    // Uses the name as given, not the lowercased copy, so that "A" yields the shifted key and "a"
    // the plain one.
    if (name.size() == 1) return key_for_character(name[0]);
    return std::nullopt;
}

}  // namespace pc
