/*
 * Turns the text of a glyph sheet into 4096 font bytes, derives two fonts from them and checks the
 * results. load_font_sheet reads the file and passes its text to parse_font_sheet, which packs
 * each row of eight art cells into one byte and marks the code as drawn. The make functions take
 * the filled sheet, and the greeting font differs from it only in codes 61h..7Ah. The checks
 * collect their findings as text instead of stopping at the first one. check_vga_font takes the
 * sheet, not bare font bytes, because the drawn flags alone tell an undrawn glyph from one drawn
 * blank.
 */
#include "font_sheet.h"

#include <cctype>
#include <cstdio>

#include "asset_source.h"

namespace asset_tools {

namespace {

// Accepts exactly two hexadecimal digits, so the result lies in 0..255 and can index the glyph
// tables without a range check. "41" gives 65. The digits are tested first, which keeps std::stoi
// from throwing; on failure code is left as it was.
bool parse_code(const std::string& name, int& code) {
    if (name.size() != 2 || !std::isxdigit(static_cast<unsigned char>(name[0])) ||
        !std::isxdigit(static_cast<unsigned char>(name[1])))
        return false;
    code = std::stoi(name, nullptr, 16);
    return true;
}

std::string code_name(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh", code);
    return text;
}

}  // namespace

// If parse_source fails or a field turns up, sheet keeps its old contents. A later failure leaves
// it holding the glyphs read so far, so use it only after true.
bool parse_font_sheet(std::string_view text, FontSheet& sheet, std::string& error) {
    std::vector<SourceField> fields;
    std::vector<ArtBand> bands;
    if (!parse_source(text, GLYPH_ROWS, fields, bands, error)) return false;
    if (!fields.empty()) {
        error = line_prefix(fields.front().number) + "a font sheet holds only glyph bands";
        return false;
    }
    sheet = FontSheet{};
    for (const ArtBand& band : bands) {
        for (std::size_t c = 0; c < band.names.size(); ++c) {
            int code = 0;
            if (!parse_code(band.names[c], code)) {
                error = line_prefix(band.number) + "'" + band.names[c] +
                        "' is not a two-digit hexadecimal code";
                return false;
            }
            // The test is on the number, not the spelling, so "4a" and "4A" count as the same
            // glyph, in one band or in two.
            if (sheet.drawn[static_cast<std::size_t>(code)]) {
                error = line_prefix(band.number) + "glyph " + code_name(code) + " drawn twice";
                return false;
            }
            const std::vector<std::string>& rows = band.cells[c];
            // Looking at the first row is enough, because all rows of a cell have the same width;
            // the pixel loop below relies on it.
            if (rows.front().size() != GLYPH_COLUMNS) {
                error = line_prefix(band.number) + "glyph " + code_name(code) + " is " +
                        std::to_string(rows.front().size()) + " columns wide, not 8";
                return false;
            }
            sheet.drawn[static_cast<std::size_t>(code)] = true;
            for (int r = 0; r < GLYPH_ROWS; ++r) {
                uint8_t bits = 0;
                // Column 0 goes to bit 7: "#......#" sets 80h and 01h and gives 81h.
                for (int x = 0; x < GLYPH_COLUMNS; ++x)
                    if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)] == '#')
                        bits = static_cast<uint8_t>(bits | (0x80u >> x));
                sheet.glyph_rows[static_cast<std::size_t>(code) * GLYPH_ROWS +
                                 static_cast<std::size_t>(r)] = bits;
            }
        }
    }
    return true;
}

bool load_font_sheet(const std::string& path, FontSheet& sheet, std::string& error) {
    std::string text;
    if (!read_text_file(path, text, error)) return false;
    if (!parse_font_sheet(text, sheet, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool glyph_has_ink(const FontBytes& font, int code) {
    for (int r = 0; r < GLYPH_ROWS; ++r)
        if (glyph_row(font, code, r) != 0) return true;
    return false;
}

FontBytes make_vga_font(const FontSheet& sheet) {
    return sheet.glyph_rows;
}

FontBytes make_greeting_font(const FontSheet& sheet) {
    FontBytes font = sheet.glyph_rows;
    // Works in place because the capitals are read but not written: row r of 'a' at byte 1552 + r
    // comes from 'A' at 1040 + r.
    for (int letter = 'a'; letter <= 'z'; ++letter)
        for (int r = 0; r < GLYPH_ROWS; ++r)
            font[static_cast<std::size_t>(letter) * GLYPH_ROWS + static_cast<std::size_t>(r)] =
                glyph_row(font, letter - 'a' + 'A', r);
    return font;
}

std::vector<std::string> check_vga_font(const FontSheet& sheet) {
    std::vector<std::string> problems;
    for (int code = 0x20; code <= 0x7E; ++code) {
        if (!sheet.drawn[static_cast<std::size_t>(code)]) {
            problems.push_back("printable glyph " + code_name(code) + " is not drawn");
            // An undrawn glyph is blank, so going on would report most codes a second time as
            // empty.
            continue;
        }
        bool ink = glyph_has_ink(sheet.glyph_rows, code);
        if (code == 0x20 && ink) problems.push_back("the space glyph has ink");
        if (code != 0x20 && !ink) problems.push_back("glyph " + code_name(code) + " is empty");
    }
    return problems;
}

std::vector<std::string> check_greeting_font(const FontBytes& font) {
    std::vector<std::string> problems;
    if (glyph_has_ink(font, 0x20)) problems.push_back("the space glyph has ink");
    if (!glyph_has_ink(font, 0x21)) problems.push_back("glyph 21h is empty");
    for (int capital = 'A'; capital <= 'Z'; ++capital) {
        const int lower = capital - 'A' + 'a';
        if (!glyph_has_ink(font, capital))
            problems.push_back("letter " + std::string(1, static_cast<char>(capital)) +
                               " is empty");
        for (int r = 0; r < GLYPH_ROWS; ++r) {
            if (glyph_row(font, lower, r) != glyph_row(font, capital, r)) {
                problems.push_back("letter " + std::string(1, static_cast<char>(lower)) +
                                   " differs from its capital");
                // One differing row is enough; each letter gets at most one message of this kind.
                break;
            }
        }
        for (int r = 0; r < GLYPH_ROWS; ++r) {
            // Rows 0, 14 and 15 must be blank. Only the capitals are tested, since ink in a
            // lower-case letter there already shows up as a difference from its capital.
            bool inside = r >= GREETING_LETTER_FIRST_ROW && r <= GREETING_LETTER_LAST_ROW;
            if (!inside && glyph_row(font, capital, r) != 0) {
                problems.push_back("letter " + std::string(1, static_cast<char>(capital)) +
                                   " has ink on row " + std::to_string(r));
                break;
            }
        }
    }
    return problems;
}

}  // namespace asset_tools
