/*
 * Tests sheet parsing and the font rules on small sheets built in memory, then compares the
 * generated font file with the real sheet. The in-memory tests write sheet text with blank_glyph
 * and band, or set glyph rows directly at code * 16 + row. The file tests load their bytes through
 * read_bytes and generated_vga_font, so the font at VGA_FONT_PATH must be built before they run.
 * The last test covers the field syntax that parse_source accepts.
 */
#include "font_sheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset_source.h"

using namespace asset_tools;

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers have to check the
// size.
std::vector<uint8_t> read_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// A sheet with one band; `cells` gives the 16 rows of each glyph.
std::string band(const std::string& header, const std::vector<std::vector<std::string>>& cells) {
    std::string text = "@ " + header + "\n";
    // The first glyph sets the number of rows, so cells must not be empty and no later glyph may
    // be shorter. Two blank glyphs give rows of "........ ........".
    for (std::size_t r = 0; r < cells.front().size(); ++r) {
        for (std::size_t c = 0; c < cells.size(); ++c) text += (c ? " " : "") + cells[c][r];
        text += "\n";
    }
    return text;
}

std::vector<std::string> blank_glyph() {
    return std::vector<std::string>(16, "........");
}

FontBytes generated_vga_font() {
    std::vector<uint8_t> bytes = read_bytes(VGA_FONT_PATH);
    FontBytes font{};
    // A missing file or one of the wrong size leaves the font all zero. The copy then cannot
    // overrun the array, and tests that expect ink fail instead of crashing.
    if (bytes.size() == FONT_SIZE_BYTES) std::copy(bytes.begin(), bytes.end(), font.begin());
    return font;
}

// Runs of ink along one edge of a glyph: 1 for a single line, 2 for a double line.
int edge_runs(const FontBytes& font, int code, char edge) {
    int runs = 0;
    bool previous = false;
    // The upper and lower edges are walked across the columns, the left and right edges down the
    // rows.
    const int length = (edge == 'U' || edge == 'D') ? GLYPH_COLUMNS : GLYPH_ROWS;
    for (int i = 0; i < length; ++i) {
        bool ink = false;
        if (edge == 'U') ink = glyph_pixel(font, code, 0, i);
        if (edge == 'D') ink = glyph_pixel(font, code, GLYPH_ROWS - 1, i);
        if (edge == 'L') ink = glyph_pixel(font, code, i, 0);
        if (edge == 'R') ink = glyph_pixel(font, code, i, GLYPH_COLUMNS - 1);
        // A run is counted where ink follows a blank, so its thickness does not matter: an edge
        // row of 0x66 (.##..##.) counts as 2.
        if (ink && !previous) ++runs;
        previous = ink;
    }
    return runs;
}

}  // namespace

TEST(FontSheet, ReadsBitSevenAsTheLeftmostPixel) {
    std::vector<std::string> glyph = blank_glyph();
    glyph[0] = "#.......";
    glyph[5] = ".......#";
    // Columns 0, 1, 4 and 5 are set: 0x80 + 0x40 + 0x08 + 0x04 = 0xCC.
    glyph[15] = "##..##..";
    FontSheet sheet;
    std::string error;
    ASSERT_TRUE(parse_font_sheet(band("41", {glyph}), sheet, error)) << error;
    EXPECT_TRUE(sheet.drawn[0x41]);
    // Only codes named in a band header become drawn, which is how a blank glyph differs from an
    // absent one.
    EXPECT_FALSE(sheet.drawn[0x42]);
    EXPECT_EQ(glyph_row(sheet.glyph_rows, 0x41, 0), 0x80);
    EXPECT_EQ(glyph_row(sheet.glyph_rows, 0x41, 5), 0x01);
    EXPECT_EQ(glyph_row(sheet.glyph_rows, 0x41, 15), 0xCC);
    EXPECT_EQ(glyph_row(sheet.glyph_rows, 0x41, 1), 0x00);
}

TEST(FontSheet, RefusesMalformedSheets) {
    std::vector<std::string> narrow(16, ".......");
    std::vector<std::string> short_glyph(15, "........");
    std::vector<std::string> stray = blank_glyph();
    stray[3] = "...x....";
    struct Case {
        const char* what;
        std::string text;
    };
    // Each text departs from a valid one-glyph band in one respect, so a refusal can be tied to
    // that rule.
    const std::vector<Case> cases = {
        {"7 columns", band("41", {narrow})},
        {"15 rows", band("41", {short_glyph})},
        {"stray character", band("41", {stray})},
        {"code drawn twice", band("41", {blank_glyph()}) + band("41", {blank_glyph()})},
        {"code not hexadecimal", band("4G", {blank_glyph()})},
        {"code with three digits", band("141", {blank_glyph()})},
        {"fewer cells than codes", band("41 42", {blank_glyph()})},
        {"field in a sheet", "name: font\n" + band("41", {blank_glyph()})},
    };
    for (const Case& c : cases) {
        // A new sheet for each case keeps codes drawn by an earlier case from causing the refusal.
        FontSheet sheet;
        std::string error;
        EXPECT_FALSE(parse_font_sheet(c.text, sheet, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(FontRules, TextFontNeedsEveryPrintableGlyph) {
    FontSheet sheet;
    for (int code = 0x21; code <= 0x7E; ++code) {
        sheet.drawn[static_cast<std::size_t>(code)] = true;
        // One inked row is enough to count as a glyph. 0x30 sets columns 2 and 3 of row 5.
        sheet.glyph_rows[static_cast<std::size_t>(code) * 16 + 5] = 0x30;
    }
    // The space must be drawn like the others, but its rows stay empty.
    sheet.drawn[0x20] = true;
    EXPECT_TRUE(check_vga_font(sheet).empty());

    FontSheet missing = sheet;
    // Only the flag is cleared and the ink stays, so the single problem must come from the flag.
    // Each variant below also starts from a copy of the good sheet and expects exactly one
    // problem.
    missing.drawn['k'] = false;
    EXPECT_EQ(check_vga_font(missing).size(), 1u);

    FontSheet empty_glyph = sheet;
    empty_glyph.glyph_rows['k' * 16 + 5] = 0;
    EXPECT_EQ(check_vga_font(empty_glyph).size(), 1u);

    FontSheet inked_space = sheet;
    inked_space.glyph_rows[0x20 * 16 + 7] = 0x10;
    EXPECT_EQ(check_vga_font(inked_space).size(), 1u);
}

TEST(FontRules, GreetingFontTakesTheCapitalsForLowerCase) {
    FontSheet sheet;
    // Each capital gets its own code as the pattern of row 3, so a letter taken from the wrong
    // capital would show.
    for (int code = 'A'; code <= 'Z'; ++code)
        sheet.glyph_rows[static_cast<std::size_t>(code) * 16 + 3] = static_cast<uint8_t>(code);
    sheet.glyph_rows['!' * 16 + 4] = 0x30;
    // Row 14 of 'Q' is blank, so the comparison below fails if 'q' keeps any of its own drawing.
    sheet.glyph_rows['q' * 16 + 14] = 0x06;  // a descender the capital does not have
    FontBytes font = make_greeting_font(sheet);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(glyph_row(font, 'q', r), glyph_row(font, 'Q', r));
    EXPECT_TRUE(check_greeting_font(font).empty());
}

TEST(FontRules, GreetingFontKeepsLettersOnRowsOneToThirteen) {
    FontSheet sheet;
    // Ink on row 6 alone gives a font that passes, so the refusals below come from the one row
    // added to 'Q'.
    for (int code = 'A'; code <= 'Z'; ++code)
        sheet.glyph_rows[static_cast<std::size_t>(code) * 16 + 6] = 0x7C;
    sheet.glyph_rows['!' * 16 + 4] = 0x30;
    ASSERT_TRUE(check_greeting_font(make_greeting_font(sheet)).empty());
    for (int row : {0, 14, 15}) {
        FontSheet spilled = sheet;
        spilled.glyph_rows['Q' * 16 + static_cast<std::size_t>(row)] = 0x0C;
        EXPECT_FALSE(check_greeting_font(make_greeting_font(spilled)).empty()) << "row " << row;
    }
    // Rows 1 and 13 are the outermost ones allowed. Together with 0 and 14 above they pin both
    // limits exactly.
    for (int row : {1, 13}) {
        FontSheet edge = sheet;
        edge.glyph_rows['Q' * 16 + static_cast<std::size_t>(row)] = 0x0C;
        EXPECT_TRUE(check_greeting_font(make_greeting_font(edge)).empty()) << "row " << row;
    }
    FontBytes differing = make_greeting_font(sheet);
    // Changes the finished font, not the sheet: 'm' loses its only inked row while 'M' keeps it,
    // and the check has to notice.
    differing['m' * 16 + 6] = 0x00;
    EXPECT_FALSE(check_greeting_font(differing).empty());
}

TEST(VgaFontFile, IsTheSheetWithUndrawnCodesBlank) {
    std::vector<uint8_t> bytes = read_bytes(VGA_FONT_PATH);
    // Checked here because generated_vga_font turns a wrong size into a blank font, which would
    // hide the real cause.
    ASSERT_EQ(bytes.size(), 4096u);
    FontSheet sheet;
    std::string error;
    ASSERT_TRUE(load_font_sheet(FONT_SHEET_PATH, sheet, error)) << error;
    FontBytes font = generated_vga_font();
    for (int code = 0; code < 256; ++code) {
        if (!sheet.drawn[static_cast<std::size_t>(code)]) {
            EXPECT_FALSE(glyph_has_ink(font, code)) << std::hex << code;
        }
        // Undrawn codes are compared as well, so their rows in the sheet must also be zero.
        for (int r = 0; r < 16; ++r)
            ASSERT_EQ(glyph_row(font, code, r), glyph_row(sheet.glyph_rows, code, r));
    }
}

TEST(VgaFontFile, PrintableGlyphsHaveInkAndLeaveTheGapColumnClear) {
    FontBytes font = generated_vga_font();
    EXPECT_FALSE(glyph_has_ink(font, 0x20));
    for (int code = 0x21; code <= 0x7E; ++code) {
        EXPECT_TRUE(glyph_has_ink(font, code)) << std::hex << code;
        // Column 7 is the rightmost of the eight, so letters stay apart even when cells are set
        // without a ninth column.
        for (int r = 0; r < 16; ++r) EXPECT_FALSE(glyph_pixel(font, code, r, 7)) << code;
    }
}

TEST(VgaFontFile, LowerCaseKeepsItsAscendersXHeightAndDescenders) {
    FontBytes font = generated_vga_font();
    // A blank glyph gives 16 here and -1 from last_row, values that no expectation below accepts.
    auto first_row = [&](int code) {
        for (int r = 0; r < 16; ++r)
            if (glyph_row(font, code, r)) return r;
        return 16;
    };
    auto last_row = [&](int code) {
        for (int r = 15; r >= 0; --r)
            if (glyph_row(font, code, r)) return r;
        return -1;
    };
    // Small letters fill rows 5 to 11, with 11 as the baseline. Ascenders and capitals start at
    // row 2 and descenders reach row 14. The letters f, i and t are in none of the lists, so their
    // rows are not fixed here.
    for (char c : std::string("acemnorsuvwxz")) {
        EXPECT_EQ(first_row(c), 5) << c;
        EXPECT_EQ(last_row(c), 11) << c;
    }
    for (char c : std::string("bdhkl")) {
        EXPECT_EQ(first_row(c), 2) << c;
        EXPECT_EQ(last_row(c), 11) << c;
    }
    for (char c : std::string("gjpqy")) EXPECT_EQ(last_row(c), 14) << c;
    for (char c = 'A'; c <= 'Z'; ++c) {
        EXPECT_EQ(first_row(c), 2) << c;
        EXPECT_EQ(last_row(c), 11) << c;
    }
}

TEST(VgaFontFile, LineCharactersJoinTheirNeighbours) {
    // Arms up, down, left, right: 0 none, 1 single line, 2 double line.
    struct Arms {
        // The numbers are the run counts that edge_runs must return. For 0xB5 that is one run at
        // the top and bottom, two at the left and none at the right.
        int code, up, down, left, right;
    };
    const std::vector<Arms> table = {
        {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
        {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
        {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
        {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
        {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
        {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
        {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
        {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
        {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
        {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
    };
    FontBytes font = generated_vga_font();
    for (const Arms& a : table) {
        EXPECT_EQ(edge_runs(font, a.code, 'U'), a.up) << std::hex << a.code;
        EXPECT_EQ(edge_runs(font, a.code, 'D'), a.down) << std::hex << a.code;
        EXPECT_EQ(edge_runs(font, a.code, 'L'), a.left) << std::hex << a.code;
        EXPECT_EQ(edge_runs(font, a.code, 'R'), a.right) << std::hex << a.code;
    }
    // Single lines of neighbouring cells meet on the same columns and rows.
    EXPECT_EQ(glyph_row(font, 0xB3, 0), glyph_row(font, 0xC5, 15));
    // Equal run counts would still allow double lines to stand on different columns, so the edge
    // rows themselves are compared.
    EXPECT_EQ(glyph_row(font, 0xBA, 0), glyph_row(font, 0xCE, 15));
}

TEST(AssetSource, ParsesFieldsAndRefusesPaddedValues) {
    std::vector<SourceField> fields;
    std::vector<ArtBand> bands;
    std::string error;
    ASSERT_TRUE(
        parse_source("# comment\n\ntitle: Some Thing\r\nyear: 1995\n", 16, fields, bands, error))
        << error;
    // The comment and the blank line produce no field, and the carriage return after the title is
    // not kept in its value.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].key, "title");
    EXPECT_EQ(fields[0].value, "Some Thing");
    // Lines are numbered from 1 and skipped lines count too: comment 1, blank 2, title 3, year 4.
    EXPECT_EQ(fields[1].number, 4);
    // A trailing space is an error and is not trimmed away.
    EXPECT_FALSE(parse_source("title: Some Thing \n", 16, fields, bands, error));
    EXPECT_FALSE(parse_source("just words\n", 16, fields, bands, error));
}
