/*
 * Tests the stored text and font files as bytes, and separately tests the rules that guard their
 * sources. The file tests read through read_bytes and, for greetings, decode through
 * stored_greetings. The rule tests start from a sound list or line, confirm that it passes, then
 * spoil one figure at a time and expect exactly one complaint. A change to a figure therefore has
 * to be carried into the sound samples as well as the expected numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "closing_line_text.h"
#include "font_sheet.h"
#include "greeting_list_text.h"

using namespace intro_assets;

namespace {

// Binary mode and the stream buffer iterator keep every byte, spaces included. A file that can't
// be opened gives an empty vector, which the size assertions in the callers then catch.
std::vector<uint8_t> read_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// A failed expectation here doesn't stop the calling test, so callers assert the entry count
// before they index.
std::vector<std::string> stored_greetings() {
    std::vector<std::string> entries;
    EXPECT_TRUE(decode_greeting_list(read_bytes(GREETING_LIST_PATH), entries));
    return entries;
}

// 42 distinct names, 31 of 7 characters and 11 of 6, which with the phrase, the occasion and
// the 44 ending bytes make 347 bytes.
std::vector<std::string> sound_list() {
    std::vector<std::string> entries;
    for (int i = 0; i < 42; ++i) {
        // The two leading letters keep the names distinct: 0 gives "aa", 25 gives "az", 26 gives
        // "ba" and 41 gives "bp".
        std::string name = {static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26)};
        name += i < 31 ? "xxxxx" : "xxxx";
        entries.push_back(name);
    }
    entries.push_back("go on now!");
    entries.push_back("partyplace");
    return entries;
}

// The line is exactly 58 characters, with the year at 53 to 56 and "!" at 57. The spoiling cases
// below rely on these positions.
ClosingLineSource sound_closing_line() {
    ClosingLineSource s;
    s.line = "Title by Aaaa/Bbbbbb/Cccccc of Groupname, Partyplace 1994!";
    s.title = "Title";
    s.authors = {"Aaaa", "Bbbbbb", "Cccccc"};
    s.group = "Groupname";
    s.occasion = "Partyplace";
    s.year = "1994";
    return s;
}

}  // namespace

TEST(GreetingListFile, HasTheStoredFormAndFigures) {
    std::vector<uint8_t> bytes = read_bytes(GREETING_LIST_PATH);
    ASSERT_EQ(bytes.size(), 347u);
    EXPECT_EQ(bytes.back(), 0x00);
    // 44 entries need 43 separators, as the last is ended by the single 00h.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x01), 43);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x00), 1);
    for (uint8_t b : bytes)
        EXPECT_TRUE(b == 0x00 || b == 0x01 || b == 0x20 || b == 0x21 || (b >= 'a' && b <= 'z'))
            << int(b);
    EXPECT_NE(bytes.front(), 0x01);
    // An ending byte straight after a separator means an entry with no characters. The first entry
    // has no byte before it, hence the separate test of the front.
    for (std::size_t i = 1; i < bytes.size(); ++i)
        EXPECT_FALSE(bytes[i] <= 0x01 && bytes[i - 1] == 0x01) << "empty entry at " << i;
}

TEST(GreetingListFile, EntriesHaveTheirLengths) {
    std::vector<std::string> entries = stored_greetings();
    ASSERT_EQ(entries.size(), 44u);
    for (std::size_t i = 0; i < 42; ++i) {
        EXPECT_GE(entries[i].size(), 3u) << entries[i];
        EXPECT_LE(entries[i].size(), 12u) << entries[i];
    }
    const std::string& phrase = entries[42];
    EXPECT_EQ(phrase.size(), 10u);
    // Two spaces, neither at an end nor side by side, leave exactly three words.
    EXPECT_EQ(std::count(phrase.begin(), phrase.end(), ' '), 2);
    EXPECT_NE(phrase.front(), ' ');
    EXPECT_NE(phrase.back(), ' ');
    EXPECT_EQ(phrase.find("  "), std::string::npos);
    EXPECT_EQ(entries[43].size(), 10u);
}

// The font file holds 256 glyphs of 16 one-byte rows, 4096 bytes in all. The lower-case codes must
// repeat the capitals' shapes, and rows 0, 14 and 15 must be blank.
TEST(GreetingFontFile, LowerCaseIsTheCapitalsOnRowsOneToThirteen) {
    std::vector<uint8_t> bytes = read_bytes(GREETING_FONT_PATH);
    ASSERT_EQ(bytes.size(), 4096u);
    // Row r of a glyph is at code * 16 + r, so 'A', code 65, begins at byte 1040 and 'a', code 97,
    // at 1552.
    auto row = [&](int code, int r) { return bytes[static_cast<std::size_t>(code * 16 + r)]; };
    for (int c = 'A'; c <= 'Z'; ++c) {
        for (int r = 0; r < 16; ++r) {
            EXPECT_EQ(row(c - 'A' + 'a', r), row(c, r)) << char(c) << " row " << r;
            if (r == 0 || r > 13) {
                EXPECT_EQ(row(c, r), 0) << char(c) << " row " << r;
            }
        }
    }
}

TEST(GreetingFontFile, DrawsEveryCodeTheGreetingsUse) {
    std::vector<uint8_t> bytes = read_bytes(GREETING_FONT_PATH);
    ASSERT_EQ(bytes.size(), 4096u);
    auto has_ink = [&](uint8_t code) {
        return std::any_of(bytes.begin() + code * 16, bytes.begin() + code * 16 + 16,
                           [](uint8_t b) { return b != 0; });
    };
    EXPECT_FALSE(has_ink(' '));
    // Codes up to the space are skipped: 00h and 01h end entries, and the space has just been
    // required to be blank.
    for (uint8_t b : read_bytes(GREETING_LIST_PATH))
        if (b > ' ') {
            EXPECT_TRUE(has_ink(b)) << char(b);
        }
}

TEST(ClosingLineFile, IsFiftyEightPrintableCharactersEndingInTheYear) {
    std::vector<uint8_t> bytes = read_bytes(CLOSING_LINE_PATH);
    ASSERT_EQ(bytes.size(), 58u);
    for (uint8_t b : bytes) {
        EXPECT_GE(b, 0x20);
        EXPECT_LE(b, 0x7E);
        EXPECT_NE(b, '$');  // would end the DOS print early
    }
    std::string line(bytes.begin(), bytes.end());
    // The year fills the last four places, 54 to 57, with nothing after it. The last digit is left
    // open within the 1990s.
    EXPECT_EQ(line.substr(54, 3), "199");
    EXPECT_TRUE(line[57] >= '0' && line[57] <= '9');
}

TEST(ClosingLineFile, NamesTheOccasionOfTheLastGreeting) {
    std::vector<uint8_t> bytes = read_bytes(CLOSING_LINE_PATH);
    std::string line(bytes.begin(), bytes.end());
    // Greetings are stored in lower case while the closing line may have capitals, so the line is
    // lowered before the search.
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> entries = stored_greetings();
    ASSERT_EQ(entries.size(), 44u);
    EXPECT_NE(line.find(entries[43]), std::string::npos);
}

TEST(GreetingRules, AcceptASoundList) {
    std::vector<std::string> entries = sound_list();
    EXPECT_EQ(encode_greeting_list(entries).size(), 347u);
    EXPECT_TRUE(check_greeting_entries(entries).empty());
}

TEST(GreetingRules, RefuseEachBrokenFigure) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<std::string>&);
    };
    // Most cases that change one length make up for it in another entry, so the 347-byte rule
    // stays quiet and the intended rule is the one that complains. "name of 2" loses 5 characters
    // in the first entry and gains 5 in the second. "43 entries" needs no such balance because the
    // check stops at the count.
    const std::vector<Case> cases = {
        {"capital letter", [](std::vector<std::string>& e) { e[3][0] = 'Q'; }},
        {"digit", [](std::vector<std::string>& e) { e[3][1] = '7'; }},
        {"name of 2", [](std::vector<std::string>& e) { e[0] = "ab", e[1] += "zzzzz"; }},
        {"name of 13",
         [](std::vector<std::string>& e) {
             // The changes are +6, -4 and -2, which cancel: lengths 7, 7 and 7 become 13, 3 and 5.
             e[0] += "zzzzzz";
             e[1] = "abc";
             e[2].resize(5);
         }},
        {"phrase of two words", [](std::vector<std::string>& e) { e[42] = "goodbye !!"; }},
        {"phrase of 11",
         [](std::vector<std::string>& e) { e[42] = "go on now!!", e[0].pop_back(); }},
        {"occasion of 9", [](std::vector<std::string>& e) { e[43] = "partyplac", e[0] += "z"; }},
        {"43 entries", [](std::vector<std::string>& e) { e.pop_back(); }},
        {"348 bytes", [](std::vector<std::string>& e) { e[0] += "z"; }},
        {"name twice", [](std::vector<std::string>& e) { e[1] = e[0]; }},
    };
    for (const Case& c : cases) {
        // A fresh list for each case keeps one spoiling from leaking into the next.
        std::vector<std::string> entries = sound_list();
        c.spoil(entries);
        EXPECT_EQ(check_greeting_entries(entries).size(), 1u) << c.what;
    }
}

TEST(GreetingRules, EncodeSeparatesEntriesAndEndsTheLast) {
    std::vector<uint8_t> bytes = encode_greeting_list({"ab", "c d", "e!"});
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 1, 'c', ' ', 'd', 1, 'e', '!', 0}));
    std::vector<std::string> back;
    ASSERT_TRUE(decode_greeting_list(bytes, back));
    EXPECT_EQ(back, (std::vector<std::string>{"ab", "c d", "e!"}));
    // Without its final 00h the same list must be refused.
    bytes.pop_back();
    EXPECT_FALSE(decode_greeting_list(bytes, back));
}

// The long title in the heading differs from the short one in the line, and the greeting is in
// lower case where the line has a capital; both must be accepted.
TEST(ClosingLineRules, AcceptASoundLine) {
    ClosingLineSource s = sound_closing_line();
    ASSERT_EQ(s.line.size(), 58u);
    EXPECT_TRUE(check_closing_line(s, {"Title Long", "Groupname"}, "partyplace").empty());
}

TEST(ClosingLineRules, RefuseEachBrokenFigure) {
    struct Case {
        const char* what;
        void (*spoil)(ClosingLineSource&, HeadingParts&, std::string&);
    };
    const std::vector<Case> cases = {
        {"57 characters",
         [](ClosingLineSource& s, HeadingParts&, std::string&) { s.line.pop_back(); }},
        {"dollar sign",
         [](ClosingLineSource& s, HeadingParts&, std::string&) { s.line[57] = '$'; }},
        {"other occasion",
         [](ClosingLineSource&, HeadingParts&, std::string& g) { g = "otherplace"; }},
        {"year 2001",
         [](ClosingLineSource& s, HeadingParts&, std::string&) {
             // The line and the separate year field change together, so they still agree and the
             // year itself is what gets refused.
             s.line.replace(53, 4, "2001");
             s.year = "2001";
         }},
        {"other group",
         [](ClosingLineSource&, HeadingParts& h, std::string&) { h.group = "Other"; }},
        {"other title",
         [](ClosingLineSource&, HeadingParts& h, std::string&) { h.title = "Else"; }},
        {"author missing",
         [](ClosingLineSource& s, HeadingParts&, std::string&) { s.authors.push_back("Dddd"); }},
        {"authors out of order", [](ClosingLineSource& s, HeadingParts&,
                                    std::string&) { std::swap(s.authors[0], s.authors[1]); }},
    };
    // Line, heading and greeting are all rebuilt per case, since a case may spoil any of the
    // three.
    for (const Case& c : cases) {
        ClosingLineSource s = sound_closing_line();
        HeadingParts heading{"Title Long", "Groupname"};
        std::string last = "partyplace";
        c.spoil(s, heading, last);
        EXPECT_EQ(check_closing_line(s, heading, last).size(), 1u) << c.what;
    }
}

TEST(ClosingLineRules, SourceNeedsEveryPartOnce) {
    ClosingLineSource s;
    HeadingParts h;
    std::string error;
    const std::string full = "line: x\ntitle: x\nauthors: a b\ngroup: g\noccasion: o\nyear: 1995\n";
    ASSERT_TRUE(parse_closing_line_source(full, s, error)) << error;
    EXPECT_EQ(s.authors, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(parse_closing_line_source("line: x\ntitle: x\n", s, error));
    // A repeated key is refused even though the text before it was complete, and so is an unknown
    // key in the next case.
    EXPECT_FALSE(parse_closing_line_source(full + "year: 1996\n", s, error));
    EXPECT_FALSE(parse_closing_line_source(full + "mood: fine\n", s, error));
    EXPECT_TRUE(parse_heading_parts("title: A B\ngroup: C\n", h, error)) << error;
    EXPECT_EQ(h.title, "A B");
}
