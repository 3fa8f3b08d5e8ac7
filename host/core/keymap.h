// Host keys as the virtual keyboard sends them: set-1 make and break codes. The grey arrow
// keys send the keypad's codes without the E0h prefix, as an XT keyboard does, because the
// BIOS of this machine knows no prefixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/firmware/scancodes.h"

namespace pc {

inline constexpr uint8_t SCAN_UP = 0x48;
inline constexpr uint8_t SCAN_LEFT = 0x4B;
inline constexpr uint8_t SCAN_RIGHT = 0x4D;
inline constexpr uint8_t SCAN_DOWN = 0x50;
inline constexpr uint8_t SCAN_F1 = 0x3B;
inline constexpr uint8_t SCAN_F10 = 0x44;

// Codes for pressing a key and for letting it go; a shifted character holds left shift
// around its key.
std::vector<uint8_t> press_codes(const KeyStroke& key);
std::vector<uint8_t> release_codes(const KeyStroke& key);

// Keys without a character that the host options can name: up, down, left, right, f1 ... f10.
std::optional<KeyStroke> special_key_for_name(std::string_view name);

// The set-1 make code for a key of the window (an SDL_Scancode), 0 for keys the PC lacks.
uint8_t scancode_for_sdl(int sdl_scancode);

// Turns one read of terminal input into make and break codes, appended to `codes`:
// characters through key_for_character, DEL as Backspace, LF as Enter, and the cursor
// sequences ESC [ A..D (or ESC O A..D) as arrows. Terminals send a sequence in one write, so
// an ESC that no sequence follows within the same read is the Esc key. Bytes without a key
// are dropped.
void terminal_codes(const char* bytes, size_t length, std::vector<uint8_t>& codes);

}  // namespace pc
