/*
 * Builds the text of the play display from a PlayStatus, keeping no state between calls. Figures,
 * meters and paused mark come first; the title gets the columns they leave.
 */
#include "tools/modtool/status_line.h"

#include <cstdio>

namespace modtool {

namespace {

// U+2581 to U+2588: lower one eighth block up to the full block.
constexpr const char* BLOCKS[] = {" ",        "\u2581", "\u2582", "\u2583", "\u2584",
                                  "\u2585",   "\u2586", "\u2587", "\u2588"};

}  // namespace

std::string minutes_and_seconds(double seconds) {
    const long whole = seconds > 0 ? long(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string level_glyph(uint8_t level) {
    // Rounds up, so a faint level still shows: 0 gives 0 steps, 1 to 8 give 1, 9 gives 2.
    const unsigned steps = level >= 64 ? 8 : (unsigned(level) * 8 + 63) / 64;
    return BLOCKS[steps];
}

std::string status_line(const PlayStatus& s, size_t width) {
    char figures[128];
    std::snprintf(figures, sizeof figures, " %s / %s  ord %02u/%02u  pat %02u  row %02u  spd %u  bpm %u ",
                  minutes_and_seconds(s.elapsed_seconds).c_str(),
                  minutes_and_seconds(s.total_seconds).c_str(), s.order_position, s.song_length,
                  s.pattern, s.row, s.speed, s.bpm);
    std::string meters = "[";
    for (uint8_t level : s.levels) meters += level_glyph(level);
    meters += "]";
    std::string tail = std::string(figures) + meters + (s.paused ? "  paused" : "");
    // A block glyph takes several bytes but one column, so the meters' bytes are swapped for one
    // column per level and two brackets.
    const size_t tail_columns = tail.size() - meters.size() + s.levels.size() + 2;
    std::string title = s.title.empty() ? "(untitled)" : s.title;
    if (tail_columns >= width) return tail;
    const size_t room = width - tail_columns;
    // With room for 10, a title of 12 keeps 9 characters and "~".
    if (title.size() > room) title = room > 1 ? title.substr(0, room - 1) + "~" : "";
    return title + tail;
}

}  // namespace modtool
