// Reading the readable sources that the asset generators turn into bytes, and writing the bytes.
// The sources are plain text: '#' starts a comment line, "key: value" lines carry fields, and
// lines of ASCII art ('#' ink, '.' paper) arranged in bands carry pictures and glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace asset_tools {

struct SourceLine {
    int number;        // 1-based, for messages
    std::string text;  // without the line ending
};

// One "key: value" line of a source.
struct SourceField {
    int number;
    std::string key;
    std::string value;
};

// A band of ASCII-art cells: a header line "@ name name ..." followed by a fixed number of rows,
// each row holding one cell per name, cells separated by one space.
struct ArtBand {
    int number;                      // line of the header
    std::vector<std::string> names;  // one per cell
    // cells[c][r] is row r of cell c; every row of a cell has the same width.
    std::vector<std::vector<std::string>> cells;
};

bool read_text_file(const std::string& path, std::string& text, std::string& error);
// Creates the parent folders, so generators can write straight into ${CMAKE_BINARY_DIR}/assets.
bool write_binary_file(const std::string& path, const std::vector<uint8_t>& bytes,
                       std::string& error);

// All lines, numbered; a trailing '\r' is dropped so sources edited on DOS machines still read.
std::vector<SourceLine> split_lines(std::string_view text);

// True for lines that carry nothing: empty, or a comment starting with '#' in column 0.
// Art rows never start with '#' in column 0 because they sit below a band header.
bool is_blank_or_comment(const std::string& line);

// Splits the source into fields and bands. `band_rows` is the number of rows below each band
// header. Every other non-blank, non-comment line must be "key: value".
bool parse_source(std::string_view text, int band_rows, std::vector<SourceField>& fields,
                  std::vector<ArtBand>& bands, std::string& error);

// True when the character is an art pixel: '#' ink or '.' paper.
inline bool is_art_char(char c) {
    return c == '#' || c == '.';
}

// Printable ASCII, 20h..7Eh.
inline bool is_printable_ascii(char c) {
    return c >= 0x20 && c <= 0x7E;
}

std::string line_prefix(int number);

}  // namespace asset_tools
