// The greetings: rendering an entry into the text strip, moving the cursor, and the frames
// with their trembling position and the light bands that leave tex_b as they found it.
#include "intro/greetings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "effects/tunnel.h"
#include "intro/areas.h"
#include "intro/intro_text_data.h"
#include "intro/stored_assets.h"
#include "platform/testing/machine_fixture.h"
#include "test_clock.h"

namespace {

uint8_t strip(int row, int column) {
    return intro::text_strip()[row * intro::TEXT_STRIP_WIDTH + column];
}

// The list's entries, then its end (a 0); the bytes after it are filler.
void use_list(std::string_view entries) {
    uint8_t* list = intro::overlay.greeting_list;
    std::memset(list, 0xEE, intro::GREETING_LIST_BYTES);
    std::copy(entries.begin(), entries.end(), list);
    list[entries.size()] = 0x00;
    intro::overlay.greeting_cursor = 0;
}

// Every glyph of 'a' is a full 8 x 16 block, so every pixel of a cell is telling.
void use_block_font() {
    std::memset(intro::overlay.greeting_font, 0, intro::GREETING_FONT_BYTES);
    std::memset(intro::overlay.greeting_font + 16 * 'a', 0xFF, 16);
}

class Greetings : public ::testing::Test {
  protected:
    void SetUp() override { intro::load_image(); }
};

TEST_F(Greetings, TheFirstEntryIsDrawnGlyphByGlyphAndTheCursorStopsAfterIt) {
    ASSERT_EQ(intro_assets::greeting_list_size, intro::GREETING_LIST_BYTES);
    const uint8_t* list = intro_assets::greeting_list;
    const std::size_t end = std::find(list, list + 347, 0x01) - list;
    ASSERT_LT(end, 347u);

    std::memset(intro::overlay_buffer(), 0x55, intro::OVERLAY_BUFFER_BYTES);
    EXPECT_FALSE(intro::render_next_greeting());
    EXPECT_EQ(intro::overlay.greeting_cursor, end + 1);

    const uint8_t* font = intro_assets::greeting_font;
    int lit = 0;
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < intro::TEXT_STRIP_WIDTH; ++column) {
            const std::size_t cell = column / 9, x = column % 9;
            uint8_t expected = 0;
            if (cell < end && x < 8 && (font[16 * list[cell] + row] & (0x80 >> x)))
                expected = intro::GLYPH_COLOUR;
            ASSERT_EQ(strip(row, column), expected) << row << "," << column;
            lit += expected != 0;
        }
    EXPECT_GT(lit, 0);
    // Only the strip is cleared; the rest of overlay_buffer keeps what it held.
    EXPECT_EQ(intro::overlay_buffer()[intro::TEXT_STRIP_BYTES], 0x55);
}

TEST_F(Greetings, TheNinthColumnOfEveryCellStaysBlank) {
    use_block_font();
    use_list("aaaa");
    EXPECT_TRUE(intro::render_next_greeting());
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 36; ++column)
            ASSERT_EQ(strip(row, column), column % 9 == 8 ? 0 : intro::GLYPH_COLOUR) << column;
    EXPECT_EQ(strip(0, 36), 0);
}

TEST_F(Greetings, TheCursorWalksEntryByEntryAndAnEmptyEntryDrawsNothing) {
    use_block_font();
    use_list(
        "aa\x01\x01"
        "a");
    EXPECT_FALSE(intro::render_next_greeting());
    EXPECT_EQ(intro::overlay.greeting_cursor, 3);
    EXPECT_FALSE(intro::render_next_greeting());  // the empty entry
    EXPECT_EQ(intro::overlay.greeting_cursor, 4);
    EXPECT_TRUE(std::all_of(intro::text_strip(), intro::text_strip() + intro::TEXT_STRIP_BYTES,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(intro::render_next_greeting());
    EXPECT_EQ(intro::overlay.greeting_cursor, 6);
    EXPECT_EQ(strip(15, 7), intro::GLYPH_COLOUR);
    EXPECT_EQ(strip(0, 9), 0);
}

TEST_F(Greetings, AnEntryLongerThanTheStripIsCutAtItsLastWholeCell) {
    use_block_font();
    use_list(std::string(40, 'a'));
    std::memset(intro::overlay_buffer(), 0x55, intro::OVERLAY_BUFFER_BYTES);
    EXPECT_TRUE(intro::render_next_greeting());
    EXPECT_EQ(intro::overlay.greeting_cursor, 41);
    // 35 cells fit (the last ends at column 314); nothing is drawn past the strip.
    EXPECT_EQ(strip(0, 34 * 9 + 7), intro::GLYPH_COLOUR);
    for (int column = 35 * 9; column < 320; ++column) ASSERT_EQ(strip(3, column), 0);
    for (std::size_t i = intro::TEXT_STRIP_BYTES; i < intro::OVERLAY_BUFFER_BYTES; ++i)
        ASSERT_EQ(intro::overlay_buffer()[i], 0x55);
}

// Frames need the clock; these run as a program on a machine of their own.
struct FrameRun {
    static inline std::vector<std::array<int, 2>> positions;
    static inline bool tex_b_restored = true;
    static inline std::array<uint8_t, 4> band_rows_after_first{};
};

// The strip's top-left corner in the screen copy: the first lit pixel of a block glyph.
std::array<int, 2> strip_position() {
    const uint8_t* screen = pc::physical(0xA0000);
    for (int i = 0; i < 64000; ++i)
        if (screen[i] == intro::GLYPH_COLOUR) return {i % 320, i / 320};
    return {-1, -1};
}

TEST(GreetingFrames, TrembleInsideTheirBoxAndLeaveTexBAsTheyFoundIt) {
    pc::testing::MachineFixture f;
    FrameRun::positions.clear();
    f.run([] {
        intro::load_image();
        intro_testing::install_test_clock();
        // With empty maps the tunnel shows the top rows of tex_b, where only the bands add
        // small values: the glyph colour is the text alone.
        use_block_font();
        use_list("a");
        intro::render_next_greeting();
        std::vector<uint8_t> before(intro::tex_b, intro::tex_b + intro::TEX_B_BYTES);
        for (int frame = 0; frame < 40; ++frame) {
            intro::greeting_frame();
            FrameRun::positions.push_back(strip_position());
            if (!std::equal(before.begin(), before.end(), intro::tex_b))
                FrameRun::tex_b_restored = false;
            if (frame == 0) FrameRun::band_rows_after_first = intro::greetings.band_rows;
        }
    });
    ASSERT_EQ(FrameRun::positions.size(), 40u);
    EXPECT_EQ(FrameRun::positions[0], (std::array<int, 2>{152, 164}));
    bool moved = false;
    for (const auto& p : FrameRun::positions) {
        EXPECT_GE(p[0], 150);
        EXPECT_LE(p[0], 159);
        EXPECT_GE(p[1], 160);
        EXPECT_LE(p[1], 169);
        moved |= p != FrameRun::positions[0];
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(FrameRun::tex_b_restored);
    EXPECT_EQ(FrameRun::band_rows_after_first, (std::array<uint8_t, 4>{253, 60, 124, 189}));
}

TEST(GreetingFrames, TheBandsAreInTheTextureWhileTheTunnelIsDrawn) {
    pc::testing::MachineFixture f;
    static std::vector<uint8_t> lit_during_frame;
    f.run([] {
        intro::load_image();
        intro_testing::install_test_clock();
        use_list("");
        intro::render_next_greeting();
        // A map whose every cell looks at texel (0, 1): band 1 covers row 1 at first.
        for (int i = 0; i < 16000; ++i) {
            intro::tex_a[effects::TWISTED_MAP_AT + 2 * i] = 0;
            intro::tex_a[effects::TWISTED_MAP_AT + 2 * i + 1] = 1;
        }
        intro::greeting_frame();
        lit_during_frame.assign(intro::work_frame, intro::work_frame + 64000);
    });
    // Band at row 0 adds 4 to its first rows; the tunnel shades texel + v = 4 + 1, and the
    // fly offset moves v by nothing on the first frame.
    ASSERT_EQ(lit_during_frame.size(), 64000u);
    EXPECT_EQ(lit_during_frame[0], 5);
    EXPECT_EQ(lit_during_frame[63999], 5);
}

}  // namespace
