// The greeting list as the intro stores it: entries of character codes, each but the last
// ended by 01h, the last by 00h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace intro_assets {

inline constexpr std::size_t GREETING_ENTRY_COUNT = 44;
inline constexpr std::size_t GREETING_NAME_COUNT = 42;
inline constexpr std::size_t GREETING_NAME_MIN_CHARS = 3;
inline constexpr std::size_t GREETING_NAME_MAX_CHARS = 12;
inline constexpr std::size_t GREETING_PHRASE_CHARS = 10;    // entry 43, three words
inline constexpr std::size_t GREETING_OCCASION_CHARS = 10;  // entry 44
inline constexpr std::size_t GREETING_LIST_SIZE_BYTES = 347;
inline constexpr std::size_t GREETING_STRIP_MAX_CHARS = 35;  // 320 pixels at 9 a character
inline constexpr uint8_t GREETING_ENTRY_SEPARATOR = 0x01;
inline constexpr uint8_t GREETING_LIST_END = 0x00;

// Only these codes have glyphs in the greeting font: space, "!" and the lower-case letters.
inline bool is_greeting_code(char c) {
    return c == ' ' || c == '!' || (c >= 'a' && c <= 'z');
}

// Every non-blank, non-comment line of the source is one entry, in order.
std::vector<std::string> parse_greeting_source(std::string_view text);

// The broken rules, empty when the entries make a sound list.
std::vector<std::string> check_greeting_entries(const std::vector<std::string>& entries);

std::vector<uint8_t> encode_greeting_list(const std::vector<std::string>& entries);
// Splits stored bytes back into entries; false if the bytes do not end in 00h.
bool decode_greeting_list(const std::vector<uint8_t>& bytes, std::vector<std::string>& entries);

}  // namespace intro_assets
