// The readable score: instruments (how each sample is synthesised), named tracks (one channel
// of one pattern, 64 rows), patterns made of four tracks, and the order list. The text format
// is described at the top of orbe_score.txt.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace music {

inline constexpr int ROWS_PER_PATTERN = 64;
inline constexpr int CHANNEL_COUNT = 4;
inline constexpr int SAMPLE_SLOTS = 31;
inline constexpr int ORDER_SLOTS = 128;

struct Cell {
    uint16_t period = 0;  // 0 = no note
    uint8_t sample = 0;   // 0 = none, 1..31
    uint8_t effect = 0;   // 0..15
    uint8_t param = 0;
    bool operator==(const Cell&) const = default;
};

struct Track {
    std::string name;
    std::array<Cell, ROWS_PER_PATTERN> rows{};
};

struct PatternDef {
    int number = 0;
    int length_rows = ROWS_PER_PATTERN;  // rows played before the break
    std::array<std::string, CHANNEL_COUNT> tracks;
    int line = 0;
};

struct InstrumentDef {
    int slot = 0;  // 1..31
    std::string name;
    std::string synth;
    int length_bytes = 0;
    int loop_bytes = 0;  // 0 = no loop; otherwise the loop is the last loop_bytes of the sample
    int volume = 64;
    std::map<std::string, std::string> params;
    int line = 0;
};

struct Score {
    std::string title;
    std::vector<InstrumentDef> instruments;
    std::map<std::string, Track> tracks;  // always holds "empty"
    std::vector<PatternDef> patterns;     // sorted by number, 0..max without gaps
    std::vector<int> order;               // the played positions
    int restart_position = 0;
};

class ScoreError : public std::runtime_error {
  public:
    ScoreError(int line, const std::string& what)
        : std::runtime_error("score line " + std::to_string(line) + ": " + what), line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

// Parses the score text; throws ScoreError naming the line of the first mistake.
Score parse_score(std::string_view text);

// Parses one cell ("C-3 05 C40", "--- .. A01", "p1208 06", "---"), throws std::invalid_argument.
Cell parse_cell(std::string_view text);

const Track& pattern_track(const Score& score, const PatternDef& pattern, int channel);

}  // namespace music
