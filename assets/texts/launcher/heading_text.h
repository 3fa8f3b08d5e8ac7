// The heading line of the sound menu: the long title, a fixed middle and the group's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace launcher_assets {

inline constexpr std::string_view HEADING_MIDDLE = " - 64k Intro by ";
inline constexpr std::size_t HEADING_CHARS = 35;

struct HeadingSource {
    std::string title;
    std::string group;
};

bool parse_heading_source(std::string_view text, HeadingSource& source, std::string& error);
std::string compose_heading(const HeadingSource& source);
// The broken rules, empty when the heading is sound.
std::vector<std::string> check_heading(const HeadingSource& source);

}  // namespace launcher_assets
