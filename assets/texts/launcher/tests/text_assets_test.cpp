/*
 * Checks the heading and caption files on disk and the functions that parse, draw and judge them.
 * The file tests read bytes from paths supplied as macros and measure them directly, with literal
 * sizes and values, so they do not lean on the checking functions. The rule tests feed small
 * made-up inputs and mostly change one thing at a time, so that a refusal points at one rule.
 * Those about drawing and the caption set start from the real caption source, which therefore has
 * to parse for them to mean anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset_source.h"
#include "caption_pictures.h"
#include "font_sheet.h"
#include "heading_text.h"

using namespace launcher_assets;

namespace {

// A missing file gives an empty vector rather than an error, so callers assert the size before
// they look at the content.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. After a failure the test carries on with whatever was parsed.
CaptionSource caption_source() {
    std::string text, error;
    CaptionSource source;
    EXPECT_TRUE(asset_tools::read_text_file(CAPTION_SOURCE_PATH, text, error)) << error;
    EXPECT_TRUE(parse_caption_source(text, source, error)) << error;
    return source;
}

asset_tools::FontBytes show_font() {
    asset_tools::FontSheet sheet;
    std::string error;
    EXPECT_TRUE(asset_tools::load_font_sheet(FONT_SHEET_PATH, sheet, error)) << error;
    return asset_tools::make_vga_font(sheet);
}

// A font with one capital drawn from 10 rows of art placed on rows 2 to 11.
asset_tools::FontBytes font_with(char capital, const std::vector<std::string>& rows) {
    // Zeroed first, so every pixel not drawn below is blank.
    asset_tools::FontBytes font{};
    // The font holds 16 bytes per character, one per row, with bit 80h as the leftmost pixel. For
    // 'A' (65) the first art row lands in byte 65 * 16 + 2 = 1042. Art rows may be at most 8
    // characters wide, as the shift leaves no bit beyond that.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t x = 0; x < rows[r].size(); ++x)
            if (rows[r][x] == '#')
                font[static_cast<std::size_t>(capital) * 16 + 2 + r] |=
                    static_cast<uint8_t>(0x80u >> x);
    return font;
}

// Writes a row in the same '#' and '.' form as the art, so a failed comparison shows the two
// shapes as text.
std::string art_row(const Bitmap& b, int y) {
    std::string row;
    for (int x = 0; x < b.width; ++x) row += b.at(x, y) ? '#' : '.';
    return row;
}

}  // namespace

TEST(HeadingFile, IsTheTitleTheMiddleAndTheGroupIn35Characters) {
    std::vector<uint8_t> bytes = read_bytes(HEADING_PATH);
    ASSERT_EQ(bytes.size(), 35u);
    std::string heading(bytes.begin(), bytes.end());
    // A reverse search limited to position 0 succeeds only when the heading starts with this text.
    EXPECT_EQ(heading.rfind("Vexora", 0), 0u);
    const std::size_t middle = heading.find(" - 64k Intro by ");
    ASSERT_NE(middle, std::string::npos);
    EXPECT_GT(middle, 0u);
    // The middle is 16 characters long, so this leaves at least one character for the group.
    EXPECT_LT(middle + 16, heading.size());  // a group name follows
    for (char c : heading) {
        // Bytes of 80h and above fail whether char is signed or not: they are either negative or
        // above 7Eh. The cast prints the code instead of the raw character.
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << int(c);
        EXPECT_NE(c, '$');
    }
}

TEST(HeadingRules, RefuseAWrongLengthOrAnUnprintableCharacter) {
    // 16 + 16 + 3 = 35 characters, the valid base that the refused headings below vary.
    EXPECT_TRUE(check_heading({"Abcdefghijklmnop", "Qrs"}).empty());
    EXPECT_EQ(compose_heading({"Abc", "Def"}), "Abc - 64k Intro by Def");
    EXPECT_EQ(check_heading({"Abcdefghijklmno", "Qrs"}).size(), 1u);    // 34
    EXPECT_EQ(check_heading({"Abcdefghijklmnop", "Qrst"}).size(), 1u);  // 36
    // The '$' replaces the last letter, so the length is still 35 and the character rule alone is
    // broken.
    EXPECT_EQ(check_heading({"Abcdefghijklmno$", "Qrs"}).size(), 1u);
    // 19 letters and the middle already make 35, so the empty group is the single problem.
    EXPECT_EQ(check_heading({"Abcdefghijklmnopqrs", ""}).size(), 1u);
    HeadingSource parsed;
    std::string error;
    EXPECT_TRUE(parse_heading_source("title: A b\ngroup: C\n", parsed, error)) << error;
    EXPECT_EQ(parsed.title, "A b");
    // `parsed` still holds the group from the successful call above, yet this must fail: the
    // parser tracks what the current text gives, not what the struct contains.
    EXPECT_FALSE(parse_heading_source("title: A\n", parsed, error));
    EXPECT_FALSE(parse_heading_source("title: A\ngroup: B\ngroup: C\n", parsed, error));
}

TEST(CaptionFiles, HaveTheirSizesAndTwoValues) {
    for (const CaptionFormat& format : CAPTION_FORMATS) {
        std::vector<uint8_t> pixels =
            read_bytes(std::string(CAPTION_DIR) + "/" + format.name + ".bin");
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(format.width) * 31) << format.name;
        for (uint8_t p : pixels) ASSERT_TRUE(p == 0 || p == 0xC0) << format.name;
    }
    // The loop above follows the width table wherever it goes; these literal sizes pin the table
    // itself.
    EXPECT_EQ(CAPTION_FORMATS[0].width * 31, 3131);
    EXPECT_EQ(CAPTION_FORMATS[1].width * 31, 4216);
    EXPECT_EQ(CAPTION_FORMATS[2].width * 31, 3596);
    EXPECT_EQ(CAPTION_FORMATS[3].width * 31, 2201);
}

TEST(CaptionFiles, ShowASmallLabelOverABigWord) {
    for (const CaptionFormat& format : CAPTION_FORMATS) {
        std::vector<uint8_t> pixels =
            read_bytes(std::string(CAPTION_DIR) + "/" + format.name + ".bin");
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(format.width) * 31);
        auto ink = [&](int x, int y) {
            return pixels[static_cast<std::size_t>(y * format.width + x)] != 0;
        };
        auto row_ink = [&](int y) {
            int n = 0;
            for (int x = 0; x < format.width; ++x) n += ink(x, y);
            return n;
        };
        // Inked rows form two blocks: a short label band, then after a gap the tall word.
        std::vector<std::pair<int, int>> blocks;
        // A row extends the last block when it directly follows it, otherwise it opens a new one.
        // Ink on rows 2 to 6 and 10 to 29 would give {2, 6} and {10, 29}.
        for (int y = 0; y < 31; ++y) {
            if (!row_ink(y)) continue;
            if (blocks.empty() || blocks.back().second != y - 1) blocks.push_back({y, y});
            blocks.back().second = y;
        }
        // Must be an ASSERT, because the lines below index both blocks.
        ASSERT_EQ(blocks.size(), 2u) << format.name;
        EXPECT_LE(blocks[0].second - blocks[0].first + 1, 7) << format.name;
        EXPECT_GE(blocks[1].second - blocks[1].first + 1, 16) << format.name;
        EXPECT_GT(blocks[1].first, 5) << format.name;
        EXPECT_LT(blocks[1].second, 31) << format.name;
        // The word fills most of the width and sits in the middle.
        int left = format.width, right = -1;
        // Finds the word's outermost inked columns. The starting values lie outside the picture on
        // opposite sides, so the first inked pixel replaces both.
        for (int y = blocks[1].first; y <= blocks[1].second; ++y)
            for (int x = 0; x < format.width; ++x)
                if (ink(x, y)) left = std::min(left, x), right = std::max(right, x);
        // Integer division rounds the limit down: a width of 71 asks for at least 53 columns.
        EXPECT_GE(right - left + 1, format.width * 3 / 4) << format.name;
        // Compares the empty columns left and right. A difference of 1 is allowed because an odd
        // remainder cannot be split evenly: a 60 column word in 71 leaves 5 and 6.
        EXPECT_LE(std::abs(left - (format.width - 1 - right)), 1) << format.name;
    }
}

TEST(CaptionFiles, BigWordsAreCreditedInTheClosingLine) {
    std::vector<uint8_t> bytes = read_bytes(CLOSING_LINE_PATH);
    ASSERT_EQ(bytes.size(), 58u);
    const std::string line(bytes.begin(), bytes.end());
    CaptionSource source = caption_source();
    // The loop below would pass on an empty list, so the count is asserted first.
    ASSERT_EQ(source.captions.size(), 4u);
    for (const CaptionEntry& caption : source.captions)
        EXPECT_TRUE(line_credits(line, caption.word)) << caption.word;
}

TEST(CaptionRules, BigLettersDoubleStraightStrokesAndSmoothSteps) {
    std::vector<std::string> art(10, "........");
    art[0] = "##......";
    art[1] = ".##.....";
    Bitmap letter = big_letter(font_with('A', art), 'A');
    // Ink covers columns 0 to 2, so cropping leaves 3 columns, doubled to 6. The 10 rows become 20
    // even though most are blank, as height is not cropped.
    ASSERT_EQ(letter.width, 6);
    ASSERT_EQ(letter.height, 20);
    EXPECT_EQ(art_row(letter, 0), "####..");
    EXPECT_EQ(art_row(letter, 1), "#####.");  // the step's inner corner is filled
    // The same step seen from below: source pixel (0, 1) is empty with ink above and to its right,
    // so the top right corner of its block, column 1, is filled.
    EXPECT_EQ(art_row(letter, 2), ".#####");
    EXPECT_EQ(art_row(letter, 3), "..####");
    EXPECT_EQ(art_row(letter, 4), "......");

    // A plain vertical bar has no inner corners, so smoothing must add nothing: 2 columns become 4
    // on each of the 20 rows.
    std::vector<std::string> bar(10, "..##....");
    Bitmap straight = big_letter(font_with('I', bar), 'I');
    ASSERT_EQ(straight.width, 4);
    for (int y = 0; y < 20; ++y) EXPECT_EQ(art_row(straight, y), "####");
}

TEST(CaptionRules, RefuseCaptionsThatDoNotFit) {
    const CaptionSource source = caption_source();
    const asset_tools::FontBytes font = show_font();
    struct Case {
        const char* what;
        CaptionEntry caption;
    };
    const std::vector<Case> cases = {
        {"word wider than the picture", {0, "t4rw", 71, "CODE", "BASSROOK"}},
        {"lower case word", {0, "t4rw", 71, "CODE", "Zyth"}},
        {"label letter missing", {0, "t4rw", 71, "C0DE", "ZYTH"}},
        {"label as wide as the word", {0, "t4rw", 71, "GRAPHICS", "ZY"}},
        {"no word", {0, "t4rw", 71, "CODE", ""}},
    };
    // Asks for at least one complaint per case, not for a certain number or wording.
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels;
        EXPECT_FALSE(render_caption(source, c.caption, font, pixels).empty()) << c.what;
    }
    std::vector<uint8_t> pixels;
    // The counterpart to the refused cases: the same name, width and label with a fitting word
    // must be accepted, which shows that the shared values are not what fails above.
    EXPECT_TRUE(render_caption(source, {0, "t4rw", 71, "CODE", "ZYTH"}, font, pixels).empty());
    EXPECT_TRUE(check_caption_picture(pixels, 71, source.layout).empty());
    // 80h is neither transparent nor ink, so the two-value rule must refuse it.
    pixels[5] = 0x80;
    EXPECT_FALSE(check_caption_picture(pixels, 71, source.layout).empty());
    pixels.pop_back();
    EXPECT_FALSE(check_caption_picture(pixels, 71, source.layout).empty());
}

TEST(CaptionRules, TheSetIsTheFourFilesWithTheirWidths) {
    CaptionSource source = caption_source();
    EXPECT_TRUE(check_caption_set(source).empty());
    CaptionSource narrow = source;
    // One column less than the 116 of t3rw, so a single entry is at fault.
    narrow.captions[2].width = 115;
    EXPECT_EQ(check_caption_set(narrow).size(), 1u);
    CaptionSource swapped = source;
    std::swap(swapped.captions[0], swapped.captions[1]);
    // Both swapped entries now stand at the wrong place, and each counts as one problem.
    EXPECT_EQ(check_caption_set(swapped).size(), 2u);
    CaptionSource short_set = source;
    short_set.captions.pop_back();
    EXPECT_EQ(check_caption_set(short_set).size(), 1u);
}

TEST(CaptionRules, CreditsMatchWholeWordsInAnyCase) {
    const std::string line = "Show by Mothex/Bassrook of Zyth, Place 1995";
    // The slash after the name ends the word just as a space would.
    EXPECT_TRUE(line_credits(line, "MOTHEX"));
    EXPECT_TRUE(line_credits(line, "bassrook"));
    EXPECT_TRUE(line_credits(line, "ZYTH"));
    // MOTH only begins a word and ROOK only ends one, so the match needs a boundary on both sides.
    EXPECT_FALSE(line_credits(line, "MOTH"));
    EXPECT_FALSE(line_credits(line, "ROOK"));
    EXPECT_FALSE(line_credits(line, ""));
}
