/*
 * Reads and writes asset files and parses the line-based source format that the generators share.
 * Text is cut into numbered lines, and one index then walks over them: a line starting with '@'
 * hands the index to the band parser, which consumes the header and its art rows, while other
 * lines are skipped or split into key and value. Failures return false with a message in `error`,
 * and parse errors carry the line number. The parser judges syntax alone; which keys are allowed,
 * required or repeated is left to the caller.
 */
#include "asset_source.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace asset_tools {

// Opened in binary mode, so line ends arrive unchanged; split_lines deals with the carriage
// returns.
bool read_text_file(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool write_binary_file(const std::string& path, const std::vector<uint8_t>& bytes,
                       std::string& error) {
    std::filesystem::path target(path);
    std::error_code ec;
    // The result in `ec` is not looked at: if the folder could not be made, opening the file below
    // fails and reports it.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Small writes may sit in the stream's buffer, so the flush is what brings a disk error to
    // light while it can still be returned.
    if (!out.flush()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

std::vector<SourceLine> split_lines(std::string_view text) {
    std::vector<SourceLine> lines;
    int number = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back({number, line});
        ++number;
        start = end + 1;
    }
    return lines;
}

// Applies only between bands and fields. Inside a band '#' is ink, so parse_band reads its rows
// without this test. A line of nothing but spaces is not blank here.
bool is_blank_or_comment(const std::string& line) {
    return line.empty() || line[0] == '#';
}

std::string line_prefix(int number) {
    return "line " + std::to_string(number) + ": ";
}

namespace {

// Keeps empty words, so "a  b" gives three and "a " gives two. The `<=` is what yields the empty
// word after a trailing space, and one empty word for empty text.
std::vector<std::string> split_on_spaces(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Expects `index` on the header line and, on success, leaves it on the line after the last row.
bool parse_band(const std::vector<SourceLine>& lines, std::size_t& index, int band_rows,
                ArtBand& band, std::string& error) {
    const SourceLine& header = lines[index];
    band.number = header.number;
    std::vector<std::string> words = split_on_spaces(header.text.substr(1));
    // Extra spaces are forgiven in the header, so "@A B" and "@ A  B" name the same two cells.
    // Rows are held to single spaces.
    for (const std::string& word : words)
        if (!word.empty()) band.names.push_back(word);
    if (band.names.empty()) {
        error = line_prefix(header.number) + "band header names no cell";
        return false;
    }
    // Indexed by cell, then by row: cells[1][0] is the top row of the second named cell.
    band.cells.assign(band.names.size(), {});
    for (int row = 0; row < band_rows; ++row) {
        // The rows must follow the header directly; a blank line or comment among them counts as a
        // row and is refused.
        ++index;
        if (index >= lines.size()) {
            error = line_prefix(header.number) + "band ends after " + std::to_string(row) + " of " +
                    std::to_string(band_rows) + " rows";
            return false;
        }
        const SourceLine& line = lines[index];
        std::vector<std::string> cells = split_on_spaces(line.text);
        if (cells.size() != band.names.size()) {
            error = line_prefix(line.number) + "row has " + std::to_string(cells.size()) +
                    " cells, the band header names " + std::to_string(band.names.size());
            return false;
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string& cell = cells[c];
            if (cell.empty()) {
                error = line_prefix(line.number) + "empty cell (two spaces in a row?)";
                return false;
            }
            for (char ch : cell) {
                if (!is_art_char(ch)) {
                    error = line_prefix(line.number) + "art may only hold '#' and '.'";
                    return false;
                }
            }
            // Row 0 sets the width of its own cell, so neighbouring cells may differ in width. The
            // `row > 0` test also guards the access to a first row that does not exist yet.
            if (row > 0 && cell.size() != band.cells[c][0].size()) {
                error = line_prefix(line.number) + "cell '" + band.names[c] + "' changes width";
                return false;
            }
            band.cells[c].push_back(cell);
        }
    }
    ++index;
    return true;
}

}  // namespace

// Appends to `fields` and `bands` without clearing them, and after a failure they keep what was
// read before the bad line.
bool parse_source(std::string_view text, int band_rows, std::vector<SourceField>& fields,
                  std::vector<ArtBand>& bands, std::string& error) {
    std::vector<SourceLine> lines = split_lines(text);
    std::size_t index = 0;
    while (index < lines.size()) {
        const SourceLine& line = lines[index];
        if (is_blank_or_comment(line.text)) {
            ++index;
            continue;
        }
        if (line.text[0] == '@') {
            ArtBand band;
            // parse_band has already moved `index` past the band, so this branch must not advance
            // it again.
            if (!parse_band(lines, index, band_rows, band, error)) return false;
            bands.push_back(std::move(band));
            continue;
        }
        // The first ": " splits the line, so "title: A: B" gives the value "A: B". A colon without
        // a space after it does not count, and one at position 0 would leave the key empty.
        std::size_t colon = line.text.find(": ");
        if (colon == std::string::npos || colon == 0) {
            error = line_prefix(line.number) + "expected \"key: value\"";
            return false;
        }
        std::string value = line.text.substr(colon + 2);
        // An empty value is allowed, but outer spaces are refused rather than trimmed: "title:  A"
        // is an error.
        if (!value.empty() && (value.back() == ' ' || value.front() == ' ')) {
            error = line_prefix(line.number) + "value starts or ends with a space";
            return false;
        }
        fields.push_back({line.number, line.text.substr(0, colon), value});
        ++index;
    }
    return true;
}

}  // namespace asset_tools
