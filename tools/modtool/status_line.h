// The one line modtool play keeps up to date on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace modtool {

struct PlayStatus {
    std::string title;
    double elapsed_seconds = 0;
    double total_seconds = 0;
    uint8_t order_position = 0;
    uint8_t song_length = 0;
    uint8_t pattern = 0;
    uint8_t row = 0;
    uint8_t speed = 0;
    uint16_t bpm = 0;
    std::vector<uint8_t> levels;  // per channel, 0 to 64
    bool paused = false;
};

// Whole seconds as m:ss (61.9 gives "1:01").
std::string minutes_and_seconds(double seconds);

// One level as a block that rises with it: a space for silence, up to a full block at 64.
std::string level_glyph(uint8_t level);

// The line, at most `width` columns (the title gives way first).
std::string status_line(const PlayStatus& s, size_t width);

}  // namespace modtool
