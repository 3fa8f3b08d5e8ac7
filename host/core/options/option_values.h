// Reading the values of the machine's options (seconds, decibels, sizes, DSP versions, keys;
// declared in options.h) and the wording every complaint about a value shares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// 'text', as the error lines quote what was given.
std::string in_quotes(const std::string& text);

// The UTF-8 character that starts at `at` with its code point, as "'é' (U+00E9)"; a byte
// that starts none is named by its value.
std::string utf8_character_at(std::string_view text, size_t at);

}  // namespace pc
