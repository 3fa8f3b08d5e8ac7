// Checks a written module against the figures that the launcher's module must have: the
// loaders, the players and the show's timing are built around them. The check reads only the
// bytes, independently of how they were made.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace music {

struct ModuleFigures {
    size_t file_bytes = 0;
    int song_length = 0;
    int restart_position = 0;
    int pattern_count = 0;
    std::vector<int> non_empty_samples;    // sample numbers
    std::vector<int> sample_lengths;       // bytes, for the non-empty samples
    int sample_block_units = 0;            // 16-byte units in the mixing player's loader
    std::vector<uint32_t> card_addresses;  // UltraSound placement
    int distinct_columns = 0;              // after the period -> note conversion
    bool ends_with_b14_and_d00 = false;
};

struct CheckReport {
    ModuleFigures figures;
    std::vector<std::string> failures;
    bool ok() const { return failures.empty(); }
};

// Reads the figures out of the bytes (without trusting any of them).
ModuleFigures read_figures(std::span<const uint8_t> file);

// Compares them with the launcher module's figures.
CheckReport check_show_module(std::span<const uint8_t> file);

}  // namespace music
