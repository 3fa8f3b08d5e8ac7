/*
 * Turns the text of a score into a Score, or stops at the first mistake with a ScoreError.
 * parse_score reads line by line, and the first word picks the branch. A track line opens a
 * TrackBuilder that takes the lines up to end, where finish_track fills in the repeats before the
 * track joins the score. References that may point forward, such as a pattern's tracks and the
 * order's patterns, are checked after the last line. Helpers that know no line throw
 * std::invalid_argument, and parse_score adds the line.
 */
#include "score.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <sstream>

#include "periods.h"

namespace music {

namespace {

// Quotes just switch splitting off and are dropped, so a quoted title with spaces is one word. An
// empty pair of quotes yields no word, and an unclosed quote runs to the end of the line.
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::string current;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            if (!current.empty()) words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(current);
    return words;
}

std::string_view strip_comment(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        // A comment begins a word, so that sharps ("A#1") are notes.
        const bool word_start = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
        if (line[i] == '#' && !quoted && word_start) return line.substr(0, i);
    }
    return line;
}

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// comparing end refuses 12x. Overflow sets error and is refused too. A minus sign is accepted, so
// the lower bound is up to the caller.
int to_int(std::string_view text, int base = 10) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        throw std::invalid_argument("not a number: '" + std::string(text) + "'");
    }
    return value;
}

bool is_hex_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
}

// Gives a period, not a note index: C-3 is index 24 and gives 214, p1208 gives 1208 as it stands,
// and --- gives 0.
uint16_t parse_note_field(std::string_view token) {
    if (token == "---") return 0;
    if (token.size() > 1 && token[0] == 'p') {
        // A raw period, for notes outside the table that the players clamp.
        const int period = to_int(token.substr(1));
        if (period < 1 || period > 0x0FFF) throw std::invalid_argument("period out of 12 bits");
        return static_cast<uint16_t>(period);
    }
    const auto note = parse_note_name(token);
    if (!note) throw std::invalid_argument("not a note: '" + std::string(token) + "'");
    return PERIODS_FINETUNE_0[*note];
}

struct TrackBuilder {
    Track track;
    // Tells a row set in the text from an untouched one; the cell cannot, since a row written as
    // --- equals the default Cell.
    std::array<bool, ROWS_PER_PATTERN> written{};
    int repeat_rows = 0;
    int line = 0;
};

// Rows are filled upwards, so a copy can read one made before it: with repeat 4, row 9 takes row
// 5, which already took row 1. A period that does not divide 64 ends on a partial copy.
void finish_track(TrackBuilder& builder) {
    const int period = builder.repeat_rows;
    if (period == 0) return;
    for (int row = period; row < ROWS_PER_PATTERN; ++row) {
        if (builder.written[row]) {
            throw ScoreError(builder.line, "track " + builder.track.name + " repeats every " +
                                               std::to_string(period) + " rows but sets row " +
                                               std::to_string(row));
        }
        builder.track.rows[row] = builder.track.rows[row - period];
    }
}

// Unknown keys land in params unexamined, since the chosen synth decides which it reads; a key
// given twice keeps its last value. The range checks follow the loop because keys may come in any
// order.
InstrumentDef parse_instrument(const std::vector<std::string>& words, int line) {
    if (words.size() < 3) throw ScoreError(line, "instrument needs a slot and a name");
    InstrumentDef def;
    def.line = line;
    def.slot = to_int(words[1]);
    if (def.slot < 1 || def.slot > SAMPLE_SLOTS) throw ScoreError(line, "slot must be 1..31");
    def.name = words[2];
    if (def.name.size() > 22) throw ScoreError(line, "sample names have at most 22 characters");
    for (size_t i = 3; i < words.size(); ++i) {
        const auto eq = words[i].find('=');
        if (eq == std::string::npos) throw ScoreError(line, "expected key=value: " + words[i]);
        const std::string key = words[i].substr(0, eq);
        const std::string value = words[i].substr(eq + 1);
        if (key == "synth") {
            def.synth = value;
        } else if (key == "length") {
            def.length_bytes = to_int(value);
        } else if (key == "loop") {
            def.loop_bytes = to_int(value);
        } else if (key == "volume") {
            def.volume = to_int(value);
        } else {
            def.params[key] = value;
        }
    }
    if (def.synth.empty()) throw ScoreError(line, "instrument without synth=");
    // The default length of 0 fails here, so length= is required. 65534 is the largest even value
    // that fits uint16_t, the type in which synth.cpp stores loop start and length.
    if (def.length_bytes < 2 || def.length_bytes > 65534 || def.length_bytes % 2 != 0) {
        throw ScoreError(line, "length must be even, 2..65534 bytes");
    }
    if (def.loop_bytes < 0 || def.loop_bytes % 2 != 0 || def.loop_bytes > def.length_bytes ||
        (def.loop_bytes != 0 && def.loop_bytes < 8)) {
        throw ScoreError(line, "loop must be 0 or an even 8..length bytes");
    }
    if (def.volume < 0 || def.volume > 64) throw ScoreError(line, "volume must be 0..64");
    return def;
}

// The colon must stand apart as its own word, or the count is not 9. Track names stay unchecked
// here, because a track may be defined further down.
PatternDef parse_pattern(const std::vector<std::string>& words, int line) {
    // pattern <n> rows <len> : <track> <track> <track> <track>
    if (words.size() != 9 || words[2] != "rows" || words[4] != ":") {
        throw ScoreError(line, "expected: pattern N rows LEN : T0 T1 T2 T3");
    }
    PatternDef def;
    def.line = line;
    def.number = to_int(words[1]);
    def.length_rows = to_int(words[3]);
    if (def.number < 0 || def.number > 127) throw ScoreError(line, "pattern number 0..127");
    if (def.length_rows < 1 || def.length_rows > ROWS_PER_PATTERN) {
        throw ScoreError(line, "pattern rows 1..64");
    }
    for (int c = 0; c < CHANNEL_COUNT; ++c) def.tracks[c] = words[5 + c];
    return def;
}

}  // namespace

// After the note, a word's length decides what it is: two characters are a sample, three an
// effect, so C-3 A01 needs no sample. Samples are decimal and effects hex: 10 is sample ten, C40
// is effect 12 with param 64.
Cell parse_cell(std::string_view text) {
    const auto words = split_words(text);
    if (words.empty() || words.size() > 3)
        throw std::invalid_argument("a cell is NOTE [SAMPLE] [EFFECT]");
    Cell cell;
    cell.period = parse_note_field(words[0]);
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() == 2) {
            if (w != "..") {
                const int sample = to_int(w);
                if (sample < 1 || sample > SAMPLE_SLOTS)
                    throw std::invalid_argument("sample 01..31");
                cell.sample = static_cast<uint8_t>(sample);
            }
        } else if (w.size() == 3) {
            if (w != "...") {
                // This test must come before to_int, which would accept the minus in C-1 and give
                // a param of -1, stored as 255. Lower-case digits are refused as well.
                if (!std::all_of(w.begin(), w.end(), is_hex_digit)) {
                    throw std::invalid_argument("effect is three hex digits: '" + w + "'");
                }
                cell.effect = static_cast<uint8_t>(to_int(w.substr(0, 1), 16));
                cell.param = static_cast<uint8_t>(to_int(w.substr(1), 16));
            }
        } else {
            throw std::invalid_argument("unexpected '" + w + "'");
        }
    }
    return cell;
}

Score parse_score(std::string_view text) {
    Score score;
    score.tracks["empty"].name = "empty";
    std::map<int, PatternDef> patterns;
    bool have_order = false;

    TrackBuilder* open_track = nullptr;
    TrackBuilder builder;

    std::istringstream in{std::string(text)};
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const auto words = split_words(strip_comment(raw));
        if (words.empty()) continue;
        try {
            // Inside a track a line is end, repeat or a row number. A keyword such as pattern
            // fails in to_int, so a forgotten end shows up at the next definition.
            if (open_track) {
                if (words[0] == "end") {
                    open_track->line = line;
                    finish_track(*open_track);
                    const std::string name = open_track->track.name;
                    score.tracks[name] = open_track->track;
                    open_track = nullptr;
                } else if (words[0] == "repeat") {
                    if (words.size() != 2) throw ScoreError(line, "repeat N");
                    // Applied at end, so repeat may stand before or after the rows it copies; a
                    // second repeat replaces the first.
                    open_track->repeat_rows = to_int(words[1]);
                    if (open_track->repeat_rows < 1 ||
                        open_track->repeat_rows >= ROWS_PER_PATTERN) {
                        throw ScoreError(line, "repeat period 1..63");
                    }
                } else {
                    const int row = to_int(words[0]);
                    if (row < 0 || row >= ROWS_PER_PATTERN) throw ScoreError(line, "row 0..63");
                    if (open_track->written[row]) throw ScoreError(line, "row written twice");
                    std::string cell_text;
                    for (size_t i = 1; i < words.size(); ++i) cell_text += words[i] + " ";
                    open_track->track.rows[row] = parse_cell(cell_text);
                    open_track->written[row] = true;
                }
                continue;
            }
            const std::string& keyword = words[0];
            if (keyword == "title") {
                if (words.size() != 2 || words[1].size() > 20)
                    throw ScoreError(line, "title \"..\" (20 chars)");
                score.title = words[1];
            } else if (keyword == "instrument") {
                score.instruments.push_back(parse_instrument(words, line));
            } else if (keyword == "track") {
                if (words.size() != 2) throw ScoreError(line, "track NAME");
                if (score.tracks.count(words[1]))
                    throw ScoreError(line, "track defined twice: " + words[1]);
                builder = TrackBuilder{};
                builder.track.name = words[1];
                builder.line = line;
                open_track = &builder;
            } else if (keyword == "pattern") {
                PatternDef def = parse_pattern(words, line);
                if (patterns.count(def.number)) throw ScoreError(line, "pattern defined twice");
                patterns[def.number] = def;
            } else if (keyword == "order") {
                for (size_t i = 1; i < words.size(); ++i) score.order.push_back(to_int(words[i]));
                have_order = true;
            } else if (keyword == "restart") {
                if (words.size() != 2) throw ScoreError(line, "restart N");
                score.restart_position = to_int(words[1]);
            } else {
                throw ScoreError(line, "unknown keyword '" + keyword + "'");
            }
        } catch (const std::invalid_argument& e) {
            // ScoreError derives from std::runtime_error, so those thrown above pass this handler
            // by and do not get a second line prefix.
            throw ScoreError(line, e.what());
        }
    }
    if (open_track) throw ScoreError(line, "track " + open_track->track.name + " has no end");
    if (!have_order || score.order.empty() || score.order.size() > ORDER_SLOTS) {
        throw ScoreError(line, "the order list needs 1..128 positions");
    }

    // Patterns are stored 0..highest order entry; every one of them must be written down.
    const int highest = *std::max_element(score.order.begin(), score.order.end());
    // Going up without gaps makes score.patterns[n] the pattern numbered n, which score_rules.cpp
    // relies on when it indexes by order entry. An order of 0 1 3 needs pattern 2 too, though it
    // is not played.
    for (int p = 0; p <= highest; ++p) {
        auto it = patterns.find(p);
        if (it == patterns.end())
            throw ScoreError(line, "pattern " + std::to_string(p) + " is not defined");
        for (const auto& name : it->second.tracks) {
            if (!score.tracks.count(name))
                throw ScoreError(it->second.line, "unknown track " + name);
        }
        score.patterns.push_back(it->second);
    }
    // All of 0..highest were copied, so a larger map holds a number above highest.
    if (patterns.size() != score.patterns.size()) {
        throw ScoreError(line, "a pattern is defined that the order list cannot reach");
    }
    std::set<int> slots;
    for (const auto& inst : score.instruments) {
        if (!slots.insert(inst.slot).second) throw ScoreError(inst.line, "slot used twice");
    }
    return score;
}

// The reference points into score and lasts as long as that track does. An unknown name makes at()
// throw std::out_of_range; parse_score has ruled that out for the scores it returns.
const Track& pattern_track(const Score& score, const PatternDef& pattern, int channel) {
    return score.tracks.at(pattern.tracks[channel]);
}

}  // namespace music
