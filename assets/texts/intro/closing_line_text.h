// The closing line printed by the intro on its way out, and the rules that tie it to the
// heading, the greetings and the credits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace intro_assets {

inline constexpr std::size_t CLOSING_LINE_CHARS = 58;
inline constexpr std::size_t CLOSING_OCCASION_CHARS = 10;

struct ClosingLineSource {
    std::string line;
    std::string title;  // the short title
    std::vector<std::string> authors;
    std::string group;
    std::string occasion;
    std::string year;
};

// The parts of the launcher's heading that the closing line must agree with.
struct HeadingParts {
    std::string title;  // the long title
    std::string group;
};

bool parse_closing_line_source(std::string_view text, ClosingLineSource& source,
                               std::string& error);
bool parse_heading_parts(std::string_view text, HeadingParts& heading, std::string& error);

// The broken rules, empty when the line is sound. `last_greeting` is entry 44 of the list.
std::vector<std::string> check_closing_line(const ClosingLineSource& source,
                                            const HeadingParts& heading,
                                            const std::string& last_greeting);

}  // namespace intro_assets
