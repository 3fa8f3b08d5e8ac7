// Set-1 scan codes of the keys the host can type, and the characters they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

inline constexpr uint8_t SCAN_ESC = 0x01;
inline constexpr uint8_t SCAN_ENTER = 0x1C;
inline constexpr uint8_t SCAN_LEFT_SHIFT = 0x2A;
inline constexpr uint8_t SCAN_RIGHT_SHIFT = 0x36;
inline constexpr uint8_t SCAN_SPACE = 0x39;
inline constexpr uint8_t SCAN_BREAK_BIT = 0x80;

struct KeyStroke {
    uint8_t scancode;
    bool shifted;
    uint8_t character;  // what the BIOS stores for it
    uint16_t bios_key() const { return uint16_t(scancode << 8 | character); }
};

// The character the BIOS stores for a make code (0 when it has none).
uint8_t scancode_character(uint8_t scancode, bool shifted);
// The key that types a character (letters, digits, punctuation, space, CR, ESC).
std::optional<KeyStroke> key_for_character(char c);
// Key names for the host's options: "esc", "enter", "space", or a single character.
std::optional<KeyStroke> key_for_name(const std::string& name);

}  // namespace pc
