// Rules the score keeps so that the mixing player and the UltraSound player, whose effect
// sets differ, play it the same way and the song runs as the show's timeline expects.
#pragma once

#include <string>
#include <vector>

#include "score.h"

namespace music {

// Returns one message per broken rule (empty when the score is sound).
std::vector<std::string> check_score_rules(const Score& score);

// The row of the song (counting from row 0 of order position 0) at which each order
// position starts; one entry more than the order list gives the end of the last position.
std::vector<int> position_start_rows(const Score& score);

}  // namespace music
