/*
 * Reads option values from text and words the characters that complaints quote. The parsers are
 * strict: a value is taken whole or refused with nullopt, so trailing characters are never
 * ignored. parse_typed_keys also fills in an error text, since it alone knows which character was
 * at fault; for the others the caller words the complaint. parse_decibels reads its digits through
 * parse_seconds and so shares its form and its limits.
 */
#include "host/core/options/option_values.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "host/core/keymap.h"
#include "host/core/options/options.h"

namespace pc {

namespace {

// Longer than any run this machine is meant for, and far from the 213 days that 64 bits of
// picoseconds hold.
constexpr uint64_t MAX_SECONDS = 1'000'000;

}  // namespace

std::string in_quotes(const std::string& text) {
    return "'" + text + "'";
}

// `at` must be less than text.size(): the lead byte is read before any length is checked.
std::string utf8_character_at(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // Keeps the payload bits of the lead byte; each following byte adds six. For é, bytes C3 A9,
    // that is 0x03, then 0x03 << 6 | 0x29 = 0xE9, printed as U+00E9.
    uint32_t code = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
    bool whole = length != 0 && at + length <= text.size();
    // Stops at the first byte that is not of the form 10xxxxxx. A character cut off by the end of
    // the text never enters the loop, so nothing is read past it.
    for (size_t i = 1; whole && i < length; ++i) {
        whole = (byte(at + i) & 0xC0) == 0x80;
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    char number[24];
    if (!whole) {
        std::snprintf(number, sizeof number, "byte 0x%02X", lead);
        return number;
    }
    std::snprintf(number, sizeof number, " (U+%04X)", code);
    return in_quotes(std::string(text.substr(at, length))) + number;
}

// Takes "5", "1.25" and ".5"; refuses an empty text, ".", "5." and any sign or space.
std::optional<VirtualTime> parse_seconds(std::string_view text) {
    size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    constexpr size_t MAX_DECIMALS = 12;  // picoseconds
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
    // Seven digits are enough for MAX_SECONDS and keep the sum below from overflowing. Digits
    // finer than a picosecond are refused, not rounded.
    if (fraction.size() > MAX_DECIMALS || whole.size() > 7) return std::nullopt;
    auto all_digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!all_digits(whole) || !all_digits(fraction)) return std::nullopt;
    uint64_t seconds = 0;
    for (char c : whole) seconds = seconds * 10 + uint64_t(c - '0');
    if (seconds > MAX_SECONDS) return std::nullopt;
    uint64_t picoseconds = 0;
    // Pads the fraction with zeros to twelve digits: "5" in ".5" becomes 500,000,000,000 ps.
    for (size_t i = 0; i < MAX_DECIMALS; ++i)
        picoseconds = picoseconds * 10 + (i < fraction.size() ? uint64_t(fraction[i] - '0') : 0);
    return seconds * PS_PER_SECOND + picoseconds;
}

std::optional<double> parse_decibels(std::string_view text) {
    std::string_view number = text;
    bool negative = false;
    // One sign is taken off here, so "-6.5" is read as 6.5 and negated at the end, while "+-3" is
    // refused because parse_seconds meets the second sign.
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        negative = number[0] == '-';
        number.remove_prefix(1);
    }
    // The form of a number of seconds, which has no sign: digits and at most one fraction.
    auto magnitude = parse_seconds(number);
    if (!magnitude) return std::nullopt;
    double value = to_seconds(*magnitude);
    return negative ? -value : value;
}

std::optional<std::pair<int, int>> parse_video_size(std::string_view text) {
    size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto whole = [](std::string_view part, int largest) -> std::optional<int> {
        int value = 0;
        // from_chars must use up the whole part: "1080x2" or "1080p" leaves end short of it, and
        // an empty part sets ec.
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        if (value < 16 || value > largest || value % 2) return std::nullopt;
        return value;
    };
    auto width = whole(text.substr(0, x), MAX_VIDEO_WIDTH);
    auto height = whole(text.substr(x + 1), MAX_VIDEO_HEIGHT);
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

std::optional<uint16_t> parse_dsp_version(std::string_view text) {
    if (text.size() != 4 || text[1] != '.') return std::nullopt;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(text[0]) || !digit(text[2]) || !digit(text[3])) return std::nullopt;
    int major = text[0] - '0';
    int minor = (text[2] - '0') * 10 + (text[3] - '0');
    if (major < 1 || major > 4) return std::nullopt;
    // The major number goes into the high byte: "3.02" gives 0x0302. As the major is at least 1,
    // the result is never 0, the value --no-sb stores.
    return uint16_t(major << 8 | minor);
}

// `error` is set just when the result is nullopt. An empty text is valid and gives no keys.
std::optional<std::vector<KeyStroke>> parse_typed_keys(std::string_view text, std::string& error) {
    std::vector<KeyStroke> keys;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (i + 1 == text.size()) {
                error = "a lone backslash ends the keys (write \\\\ for a backslash)";
                return std::nullopt;
            }
            // Moves i onto the escape letter, so the loop goes on after it.
            char escape = text[++i];
            switch (escape) {
                case 'e':
                    c = 27;
                    break;
                case 'r':
                case 'n':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case '\\':
                    c = '\\';
                    break;
                default:
                    error = std::string("unknown escape \\") + escape;
                    return std::nullopt;
            }
        }
        // A character beyond ASCII comes as several bytes of UTF-8: it is named whole.
        if (static_cast<unsigned char>(c) >= 0x80) {
            // i still points at the byte in question, because the escapes above produce ASCII
            // characters and never get here.
            error = "no key types the character " + utf8_character_at(text, i) +
                    "; the keys are those of a US keyboard (ASCII)";
            return std::nullopt;
        }
        auto key = key_for_character(c);
        if (!key) {
            error = "no key types the character " + in_quotes(std::string(1, c));
            return std::nullopt;
        }
        keys.push_back(*key);
    }
    return keys;
}

std::optional<KeyStroke> parse_key_name(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // key_for_name is asked first, so it wins a name that both lookups know.
    if (auto key = key_for_name(std::string(name))) return key;
    return special_key_for_name(name);
}

}  // namespace pc
