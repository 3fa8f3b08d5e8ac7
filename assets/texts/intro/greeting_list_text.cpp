/*
 * Reads the greeting source into entries, checks them against the list's figures, and converts
 * between entries and stored bytes. The intended path is parse_greeting_source, then
 * check_greeting_entries, then encode_greeting_list, since the encoder takes its entries
 * unchecked. An entry's position decides which rule it must meet, so order is kept throughout.
 * decode_greeting_list reverses the encoding.
 */
#include "greeting_list_text.h"

#include <set>

#include "asset_source.h"

namespace intro_assets {

namespace {

// Messages count from 1, so index 42, the closing phrase, is reported as entry 43.
std::string entry_name(std::size_t index) {
    return "entry " + std::to_string(index + 1);
}

// Counts the places where a run of non-spaces begins. "go  on now" with a doubled space still
// gives 3, so the caller looks for double spaces itself.
std::size_t count_words(const std::string& text) {
    std::size_t words = 0;
    bool in_word = false;
    for (char c : text) {
        if (c != ' ' && !in_word) ++words;
        in_word = c != ' ';
    }
    return words;
}

}  // namespace

std::vector<std::string> parse_greeting_source(std::string_view text) {
    std::vector<std::string> entries;
    for (const asset_tools::SourceLine& line : asset_tools::split_lines(text))
        if (!asset_tools::is_blank_or_comment(line.text)) entries.push_back(line.text);
    return entries;
}

std::vector<std::string> check_greeting_entries(const std::vector<std::string>& entries) {
    std::vector<std::string> problems;
    // A wrong count ends the check here, because one missing name would shift the phrase to index
    // 41 and have it judged as a name.
    if (entries.size() != GREETING_ENTRY_COUNT) {
        problems.push_back("the list has " + std::to_string(entries.size()) + " entries, not " +
                           std::to_string(GREETING_ENTRY_COUNT));
        return problems;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        for (char c : entry) {
            if (!is_greeting_code(c)) {
                problems.push_back(entry_name(i) + " \"" + entry + "\" holds '" +
                                   std::string(1, c) + "', which the greeting font lacks");
                // One message per entry is enough, however many of its characters are bad.
                break;
            }
        }
        // front() and back() need a non-empty string; an empty entry is caught by the length rules
        // below.
        if (!entry.empty() && (entry.front() == ' ' || entry.back() == ' '))
            problems.push_back(entry_name(i) + " starts or ends with a space");
        if (entry.size() > GREETING_STRIP_MAX_CHARS)
            problems.push_back(entry_name(i) + " is wider than the text strip");
        // The set covers names, phrase and occasion alike, and the later of two equal entries is
        // the one reported.
        if (!seen.insert(entry).second)
            problems.push_back(entry_name(i) + " \"" + entry + "\" appears twice");
        if (i < GREETING_NAME_COUNT) {
            if (entry.size() < GREETING_NAME_MIN_CHARS || entry.size() > GREETING_NAME_MAX_CHARS)
                problems.push_back(entry_name(i) + " \"" + entry + "\" has " +
                                   std::to_string(entry.size()) + " characters, not 3 to 12");
        } else if (i == GREETING_NAME_COUNT) {
            if (entry.size() != GREETING_PHRASE_CHARS)
                problems.push_back("the closing phrase has " + std::to_string(entry.size()) +
                                   " characters, not 10");
            if (count_words(entry) != 3 || entry.find("  ") != std::string::npos)
                problems.push_back("the closing phrase is not three words");
        } else if (entry.size() != GREETING_OCCASION_CHARS) {
            problems.push_back("the occasion has " + std::to_string(entry.size()) +
                               " characters, not 10");
        }
    }
    // One ending byte is added per entry. With 44 of those and 20 characters in the phrase and
    // occasion, the names must total 283 to reach 347.
    std::size_t total = 0;
    for (const std::string& entry : entries) total += entry.size() + 1;
    if (total != GREETING_LIST_SIZE_BYTES)
        problems.push_back("the stored list is " + std::to_string(total) + " bytes, not " +
                           std::to_string(GREETING_LIST_SIZE_BYTES));
    return problems;
}

std::vector<uint8_t> encode_greeting_list(const std::vector<std::string>& entries) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bytes.insert(bytes.end(), entries[i].begin(), entries[i].end());
        bytes.push_back(i + 1 < entries.size() ? GREETING_ENTRY_SEPARATOR : GREETING_LIST_END);
    }
    return bytes;
}

bool decode_greeting_list(const std::vector<uint8_t>& bytes, std::vector<std::string>& entries) {
    entries.clear();
    std::string entry;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == GREETING_ENTRY_SEPARATOR || bytes[i] == GREETING_LIST_END) {
            entries.push_back(entry);
            entry.clear();
            // The first 00h must also be the last byte, so bytes after it make the result false,
            // though the entries read so far stay in the output.
            if (bytes[i] == GREETING_LIST_END) return i + 1 == bytes.size();
        } else {
            entry.push_back(static_cast<char>(bytes[i]));
        }
    }
    // Without a 00h the text after the last separator is dropped.
    return false;
}

}  // namespace intro_assets
