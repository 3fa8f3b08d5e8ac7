/*
 * Reads the keyed text sources for the closing line and the heading, and checks that the two agree
 * with each other and with the last greeting. Both parsers go through one strict field reader,
 * which stops at the first error and hands the values back in the order the caller asked for. The
 * check works on the parsed structs and gathers its findings in a list, so one call can report
 * several problems. Parsing comes first, as it does not judge the contents of the values.
 */
#include "closing_line_text.h"

#include <cctype>

#include "asset_source.h"

namespace intro_assets {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a plain char can hold.
std::string lower_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits on spaces only; leading, trailing and repeated spaces give no empty words, so "a  b"
// yields two.
std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    // The last word has no space after it to push it.
    if (!word.empty()) words.push_back(word);
    return words;
}

// Takes the fields of `text` by key; every key in `wanted` must be given exactly once and no
// other key may appear.
bool take_fields(std::string_view text, const std::vector<std::string>& wanted,
                 std::vector<std::string>& values, std::string& error) {
    std::vector<asset_tools::SourceField> fields;
    std::vector<asset_tools::ArtBand> bands;
    if (!asset_tools::parse_source(text, 1, fields, bands, error)) return false;
    if (!bands.empty()) {
        error = asset_tools::line_prefix(bands.front().number) + "a text source holds no art";
        return false;
    }
    // Values are placed by their position in `wanted`, not by their order in the text, so callers
    // can use fixed indices.
    values.assign(wanted.size(), {});
    // Tracked apart from the values so that a key given with an empty value still counts as given.
    std::vector<bool> given(wanted.size(), false);
    for (const asset_tools::SourceField& field : fields) {
        std::size_t k = 0;
        while (k < wanted.size() && wanted[k] != field.key) ++k;
        // The search ran off the end, so the key is not a wanted one.
        if (k == wanted.size()) {
            error = asset_tools::line_prefix(field.number) + "unknown key '" + field.key + "'";
            return false;
        }
        if (given[k]) {
            error = asset_tools::line_prefix(field.number) + "'" + field.key + "' given twice";
            return false;
        }
        given[k] = true;
        values[k] = field.value;
    }
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        if (!given[k]) {
            // No line number here, since an absent key has no line; the first one missing in
            // `wanted` order is named.
            error = "'" + wanted[k] + "' is missing";
            return false;
        }
    }
    return true;
}

}  // namespace

bool parse_closing_line_source(std::string_view text, ClosingLineSource& source,
                               std::string& error) {
    std::vector<std::string> values;
    // The order of this list fixes the indices below; change both together. On failure `source` is
    // left as it was.
    if (!take_fields(text, {"line", "title", "authors", "group", "occasion", "year"}, values,
                     error))
        return false;
    source.line = values[0];
    source.title = values[1];
    // Authors are separated by spaces, so each name must be a single word.
    source.authors = split_words(values[2]);
    source.group = values[3];
    source.occasion = values[4];
    source.year = values[5];
    return true;
}

bool parse_heading_parts(std::string_view text, HeadingParts& heading, std::string& error) {
    std::vector<std::string> values;
    if (!take_fields(text, {"title", "group"}, values, error)) return false;
    heading.title = values[0];
    heading.group = values[1];
    return true;
}

// Returns one message per broken rule; an empty list means that every rule held.
std::vector<std::string> check_closing_line(const ClosingLineSource& source,
                                            const HeadingParts& heading,
                                            const std::string& last_greeting) {
    std::vector<std::string> problems;
    const std::string& line = source.line;
    if (line.size() != CLOSING_LINE_CHARS)
        problems.push_back("the line has " + std::to_string(line.size()) + " characters, not " +
                           std::to_string(CLOSING_LINE_CHARS));
    for (char c : line) {
        // '$' ends the string for DOS's print function, so one inside the line would cut the
        // output short.
        if (!asset_tools::is_printable_ascii(c) || c == '$') {
            problems.push_back("the line holds a character DOS cannot print before its end");
            break;
        }
    }
    // compare() clips to a shorter line and then reports a difference. An empty title would match
    // any line, hence the second test.
    if (line.compare(0, source.title.size(), source.title) != 0 || source.title.empty())
        problems.push_back("the line does not open with the short title");
    if (source.authors.empty()) problems.push_back("no author is named");

    // The parts appear in their order: title, authors, group, occasion, year.
    std::vector<std::string> parts = {source.title};
    parts.insert(parts.end(), source.authors.begin(), source.authors.end());
    parts.insert(parts.end(), {source.group, source.occasion, source.year});
    // Each search starts where the last match ended, so parts cannot overlap: a part of 5
    // characters found at 3 moves the next search to 8.
    std::size_t at = 0;
    for (const std::string& part : parts) {
        // An empty part counts as missing, because find() would match it anywhere.
        std::size_t found = part.empty() ? std::string::npos : line.find(part, at);
        if (found == std::string::npos) {
            problems.push_back("\"" + part + "\" is missing from the line or out of order");
            // Later parts are not searched for, as there is no position to go on from.
            break;
        }
        at = found + part.size();
    }

    if (source.occasion.size() != CLOSING_OCCASION_CHARS)
        problems.push_back("the occasion has " + std::to_string(source.occasion.size()) +
                           " characters, not 10");
    // Only the occasion is lowered, so `last_greeting` must already be in lower case to match.
    if (lower_case(source.occasion) != last_greeting)
        problems.push_back("the occasion is not the last greeting \"" + last_greeting + "\"");
    const std::string& year = source.year;
    // The length test comes first, so year[3] is read only when four characters exist.
    if (year.size() != 4 || year.compare(0, 3, "199") != 0 ||
        !std::isdigit(static_cast<unsigned char>(year[3])))
        problems.push_back("the year " + year + " is not one of 1990 to 1999");
    // The heading may carry a longer title; only its opening must be the short one, while the
    // group below must match exactly.
    if (heading.title.compare(0, source.title.size(), source.title) != 0)
        problems.push_back("the heading's title \"" + heading.title +
                           "\" does not start with the short title");
    if (heading.group != source.group)
        problems.push_back("the heading names the group \"" + heading.group + "\"");
    return problems;
}

}  // namespace intro_assets
