/*
 * Checks a parsed score against the rules and collects messages instead of stopping at the first
 * breach. check_score_rules walks the played rows of each pattern and channel, then the joins
 * between order positions, and last the song's first row. The pitch rule spans the first two
 * passes, because row 0 has its predecessor in another position. Patterns are indexed by number
 * and order[0] is read, so the code needs the gapless patterns and non-empty order that
 * parse_score builds.
 */
#include "score_rules.h"

#include <set>

#include "periods.h"

namespace music {

namespace {

// Effect 0 with param 0 is an empty effect column, so 000 is false and 047 true; effect 4 counts
// with any param.
bool temporary_pitch(const Cell& c) {
    return (c.effect == 0x0 && c.param != 0) || c.effect == 0x4;
}

// A row that both players leave at (or bring back to) the note's own pitch after an
// arpeggio or vibrato: a new note, the same effect going on, or a volume slide.
bool settles_pitch(const Cell& c) {
    return c.period != 0 || temporary_pitch(c) || c.effect == 0xA;
}

// 214 is in the table and 1208 lies above it, so both pass; 855 fails. The caller keeps out 0,
// which means no note.
bool table_or_clamped_period(uint16_t period) {
    for (uint16_t p : PERIODS_FINETUNE_0) {
        if (p == period) return true;
    }
    return period > PERIODS_FINETUNE_0[0];  // both players play these as the lowest note
}

std::string where(const PatternDef& p, int row, int channel) {
    return "pattern " + std::to_string(p.number) + " row " + std::to_string(row) + " channel " +
           std::to_string(channel) + " (track " + p.tracks[channel] + ")";
}

}  // namespace

// A running sum: order 0 1 0 with lengths 64 and 48 gives 0, 64, 112, 176.
std::vector<int> position_start_rows(const Score& score) {
    std::vector<int> starts{0};
    for (int pattern : score.order)
        starts.push_back(starts.back() + score.patterns[pattern].length_rows);
    return starts;
}

std::vector<std::string> check_score_rules(const Score& score) {
    std::vector<std::string> problems;
    std::set<int> defined_samples;
    for (const auto& inst : score.instruments) defined_samples.insert(inst.slot);
    const int last_pattern = static_cast<int>(score.patterns.size()) - 1;

    for (const PatternDef& pattern : score.patterns) {
        // A 64-row pattern ends by itself; a shorter one needs a D on its last row in some
        // channel, so the flag is shared by the four channels and judged after them.
        bool break_at_end = pattern.length_rows == ROWS_PER_PATTERN;
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            const Track& track = pattern_track(score, pattern, c);
            for (int row = 0; row < pattern.length_rows; ++row) {
                const Cell& cell = track.rows[row];
                const std::string at = where(pattern, row, c);
                if (cell.sample != 0 && !defined_samples.count(cell.sample)) {
                    problems.push_back(at + ": sample " + std::to_string(cell.sample) +
                                       " is empty");
                }
                if (cell.sample != 0 && cell.period == 0) {
                    // The players disagree about a sample number without a note.
                    problems.push_back(at + ": sample number without a note");
                }
                if (cell.period != 0 && !table_or_clamped_period(cell.period)) {
                    problems.push_back(at + ": period " + std::to_string(cell.period) +
                                       " is not a table note");
                }
                const bool last_row = row == pattern.length_rows - 1;
                switch (cell.effect) {
                    case 0x0:
                    case 0x1:
                    case 0x2:
                    case 0x4:
                    case 0xA:
                        break;
                    case 0xB:
                        // The loop stops at length_rows, so row 63 is reached just in a full
                        // pattern. Hex 14 is 20; this literal has to change along with the jump
                        // target.
                        if (!(pattern.number == last_pattern && row == 63 && cell.param == 0x14)) {
                            problems.push_back(at +
                                               ": only the last pattern jumps (B14 on row 63)");
                        }
                        break;
                    case 0xC:
                        if (cell.param > 64) problems.push_back(at + ": volume above 64");
                        break;
                    case 0xD:
                        if (cell.param != 0 || !last_row) {
                            problems.push_back(at + ": D00 belongs on the pattern's last row only");
                        }
                        // Set even when the param is wrong, since that already got its own
                        // message.
                        if (last_row) break_at_end = true;
                        break;
                    case 0xE:
                        // Retrigger behaves alike in both players; the other E commands do not.
                        if ((cell.param >> 4) != 0x9)
                            problems.push_back(at + ": E command other than E9y");
                        break;
                    case 0xF:
                        // pattern is a reference into score.patterns, so equal addresses mean the
                        // pattern that the order list plays first.
                        if (row != 0 || &pattern != &score.patterns[score.order[0]]) {
                            problems.push_back(at + ": speed and tempo are set once, at the start");
                        }
                        break;
                    default:
                        problems.push_back(at + ": effect " + std::to_string(cell.effect) +
                                           " is not used in this module");
                }
                // Row 0 is left to the join check below. With 047 on row 8, a blank row 9 is
                // reported, while A00 there passes.
                if (row > 0 && temporary_pitch(track.rows[row - 1]) && !settles_pitch(cell)) {
                    problems.push_back(
                        at +
                        ": after an arpeggio or vibrato, give a note, A00 or the effect again");
                }
            }
            if (pattern.length_rows < ROWS_PER_PATTERN) {
                // Tracks hold 64 rows and can be shared by patterns of different lengths, so
                // leftover notes past the end are let through.
                for (int row = pattern.length_rows; row < ROWS_PER_PATTERN; ++row) {
                    const Cell& cell = track.rows[row];
                    if (cell.effect == 0xB || cell.effect == 0xD) {
                        problems.push_back(where(pattern, row, c) +
                                           ": a break after the pattern's end");
                    }
                }
            }
        }
        if (!break_at_end) {
            problems.push_back("pattern " + std::to_string(pattern.number) + " is " +
                               std::to_string(pattern.length_rows) +
                               " rows but has no D00 on its last row");
        }
    }

    // Across the joins of the order list (the last position follows itself).
    for (size_t i = 0; i < score.order.size(); ++i) {
        const PatternDef& from = score.patterns[score.order[i]];
        const PatternDef& to = score.patterns[score.order[i + 1 < score.order.size() ? i + 1 : i]];
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            // Compares the last row played, not row 63, with row 0 of what follows. An order of 0
            // 1 2 gives the pairs 0-1, 1-2 and 2-2.
            if (temporary_pitch(pattern_track(score, from, c).rows[from.length_rows - 1]) &&
                !settles_pitch(pattern_track(score, to, c).rows[0])) {
                problems.push_back(where(to, 0, c) +
                                   ": follows an arpeggio or vibrato without settling it");
            }
        }
    }

    const PatternDef& first = score.patterns[score.order[0]];
    bool speed = false, tempo = false;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        const Cell& cell = pattern_track(score, first, c).rows[0];
        // A cell holds one effect, so F05 and FA0 must sit on different channels; hex A0 is 160.
        speed |= cell.effect == 0xF && cell.param == 0x05;
        tempo |= cell.effect == 0xF && cell.param == 0xA0;
    }
    if (!speed || !tempo)
        problems.push_back("the first row must set speed 5 (F05) and 160 BPM (FA0)");
    return problems;
}

}  // namespace music
