/*
 * Checks the tunnel from its sine table to its pixels. init_tunnel walks a spiral and writes two
 * maps into tex_a, with a two-byte entry for each 2 x 2 pixel cell; the draws use an entry to pick
 * a texel from tex_b, add the entry's depth and fill the cell. The plain and twisted draws advance
 * a shared turn offset, the forward draw a separate fly offset, so what a draw shows depends on
 * the calls before it. Light bands are added to tex_b and taken out again, which has to restore it
 * exactly.
 */
#include "effects/tunnel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace effects {
namespace {

using Buffer = std::vector<uint8_t>;

// One map entry as stored: u picks the column in the texture, v the row, and v is also the depth
// added to the colour.
struct Cell {
    uint8_t u, v;
    bool operator==(const Cell&) const = default;
};

void PrintTo(const Cell& c, std::ostream* os) {
    *os << "(" << int(c.u) << ", " << int(c.v) << ")";
}

class Tunnel : public ::testing::Test {
  protected:
    Tunnel()
        : frame(FRAME_BYTES, 0),
          tex_a(TEXTURE256_BYTES, 0),
          tex_b(TEXTURE256_BYTES, 0),
          surfaces{frame.data(), tex_a.data(), tex_b.data(), nullptr},
          tunnel(make_tunnel_state()) {}

    Cell cell(std::size_t map_at, int c, int q) const {
        const std::size_t at = map_at + 2 * c + TUNNEL_ROW_BYTES * q;
        return {tex_a[at], tex_a[at + 1]};
    }
    void set_cell(std::size_t map_at, int c, int q, Cell value) {
        const std::size_t at = map_at + 2 * c + TUNNEL_ROW_BYTES * q;
        tex_a[at] = value.u;
        tex_a[at + 1] = value.v;
    }
    // The four pixels of a cell, all the same colour (or -1 if they differ).
    int cell_colour(int c, int q) const {
        const uint8_t* top = frame.data() + 2 * q * 320 + 2 * c;
        const uint8_t colour = top[0];
        return (top[1] == colour && top[320] == colour && top[321] == colour) ? colour : -1;
    }

    // The vectors are declared before surfaces, which holds pointers into them: they must exist
    // first and must not be resized afterwards.
    Buffer frame, tex_a, tex_b;
    Surfaces surfaces;
    TunnelState tunnel;
};

TEST_F(Tunnel, SineIsCompletedBySymmetryAboutEntry255) {
    complete_sine_1024(tunnel);
    const auto& s = tunnel.sine_1024;
    EXPECT_EQ(s[1], 402);
    EXPECT_EQ(s[128], 46341);
    EXPECT_EQ(s[255], 65535);
    for (int i : {510, 511, 1022, 1023}) EXPECT_EQ(s[i], 0) << i;
    for (int k = 0; k <= 254; ++k) EXPECT_EQ(s[256 + k], s[254 - k]) << k;
    // j runs past 255, so the negative half also copies mirrored entries, and the mirror has to be
    // filled first.
    for (int j = 0; j <= 510; ++j) EXPECT_EQ(s[512 + j], -s[j]) << j;
    EXPECT_EQ(s[254], 65531);
    EXPECT_EQ(s[256], 65531);  // mirrored about 255, not 256
    EXPECT_EQ(s[767], -65535);
}

TEST_F(Tunnel, InitTunnelTellingCells) {
    init_tunnel(tunnel, surfaces);
    struct Case {
        int c, q;
        Cell plain, twisted;
    };
    // Depth v grows from 1 in two opposite corners to 168 at cell (80, 50). The twisted u is the
    // plain u minus v, modulo 256: 31 - 168 = -137, which is stored as 119.
    const Case cases[] = {
        {80, 50, {31, 168}, {119, 168}},
        {0, 0, {196, 1}, {195, 1}},
        {159, 99, {68, 1}, {67, 1}},
        {80, 0, {159, 8}, {151, 8}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(cell(PLAIN_MAP_AT, k.c, k.q), k.plain) << k.c << "," << k.q;
        EXPECT_EQ(cell(TWISTED_MAP_AT, k.c, k.q), k.twisted) << k.c << "," << k.q;
    }
}

TEST_F(Tunnel, EveryCellIsWrittenAndNothingOutsideTheMaps) {
    // Zeros inside the maps reveal a skipped cell, as its v would stay 0. The 0xA5 marks surround
    // bytes 1 to 64000, the space for 2 maps x 160 x 100 cells x 2 bytes.
    std::fill(tex_a.begin(), tex_a.end(), 0);
    tex_a[0] = 0xA5;
    std::fill(tex_a.begin() + 64001, tex_a.end(), 0xA5);
    init_tunnel(tunnel, surfaces);
    int deepest = 0;
    for (int q = 0; q < TUNNEL_ROWS; ++q)
        for (int c = 0; c < TUNNEL_COLUMNS; ++c) {
            const Cell plain = cell(PLAIN_MAP_AT, c, q), twisted = cell(TWISTED_MAP_AT, c, q);
            ASSERT_GE(plain.v, 1) << c << "," << q;  // depth is never 0 once written
            ASSERT_LE(plain.v, 173);
            ASSERT_EQ(twisted.v, plain.v);
            ASSERT_EQ(twisted.u, static_cast<uint8_t>(plain.u - plain.v));
            deepest = std::max<int>(deepest, plain.v);
        }
    EXPECT_EQ(deepest, 173);
    EXPECT_EQ(tex_a[0], 0xA5);
    EXPECT_TRUE(
        std::all_of(tex_a.begin() + 64001, tex_a.end(), [](uint8_t b) { return b == 0xA5; }));
}

TEST_F(Tunnel, SpiralRunsOneHundredFiftyTurnsToTheCentre) {
    init_tunnel(tunnel, surfaces);
    EXPECT_EQ(tunnel.spiral_radius, 0);
    EXPECT_EQ(tunnel.spiral_angle, 1023);
    EXPECT_EQ(int_part(tunnel.spiral_scale), 173);
}

// The first build leaves the spiral state at its end, so a rebuild has to start the walk over and
// depend on nothing left in tex_a.
TEST_F(Tunnel, RebuildAfterTheZoomReusedTexAGivesTheSameMaps) {
    init_tunnel(tunnel, surfaces);
    const Buffer built = tex_a;
    std::mt19937 random(3);
    for (uint8_t& b : tex_a) b = static_cast<uint8_t>(random());
    rebuild_tunnel_maps(tunnel, surfaces);
    EXPECT_TRUE(std::equal(built.begin() + 1, built.begin() + 64001, tex_a.begin() + 1));
}

// Texel and depth are added as signed bytes. If that overflows, the cell gets colour 239;
// otherwise it gets the low eight bits of the sum.
TEST_F(Tunnel, PlainShowsDepthOnBlackAndTheSignedOverflowColour) {
    set_cell(PLAIN_MAP_AT, 0, 0, {0, 100});
    set_cell(PLAIN_MAP_AT, 1, 0, {1, 130});
    set_cell(PLAIN_MAP_AT, 2, 0, {2, 127});
    set_cell(PLAIN_MAP_AT, 3, 0, {3, 200});
    draw_tunnel_plain(tunnel, surfaces);  // every texel 0: each cell in its v
    EXPECT_EQ(cell_colour(0, 0), 100);
    EXPECT_EQ(cell_colour(1, 0), 130);
    EXPECT_EQ(cell_colour(3, 0), 200);

    std::fill(tex_b.begin(), tex_b.end(), 63);
    tunnel.turn_offset = 0;
    draw_tunnel_plain(tunnel, surfaces);
    EXPECT_EQ(cell_colour(0, 0), 239);  // 63 + 100 overflows as a signed addition
    EXPECT_EQ(cell_colour(1, 0), 193);  // 63 + 130 does not
    EXPECT_EQ(cell_colour(2, 0), 239);  // 63 + 127 = 190
    EXPECT_EQ(cell_colour(3, 0), 7);    // 63 + 200 wraps to 7, no signed overflow

    std::fill(tex_b.begin(), tex_b.end(), 200);
    tunnel.turn_offset = 0;
    draw_tunnel_plain(tunnel, surfaces);
    EXPECT_EQ(cell_colour(1, 0), 239);  // 200 + 130: both negative, the sum 74 is not
    EXPECT_EQ(cell_colour(3, 0), 144);  // 200 + 200: both negative, and so is 144
    EXPECT_EQ(cell_colour(0, 0), 44);   // 200 + 100 wraps, mixed signs
}

// Each draw uses the offset as it stands and then adds 3 modulo 256. With 254, u = 40 becomes 294
// - 256 = 38, giving 38 / 4 + 5 = 14, and the offset ends at 1.
TEST_F(Tunnel, TwistedAndPlainShareTheTurnOffsetAndReadTheirOwnMaps) {
    for (int x = 0; x < 256; ++x) tex_b[5 * 256 + x] = static_cast<uint8_t>(x / 4);  // row v = 5
    set_cell(PLAIN_MAP_AT, 10, 20, {40, 5});
    set_cell(TWISTED_MAP_AT, 10, 20, {80, 5});
    draw_tunnel_plain(tunnel, surfaces);
    EXPECT_EQ(cell_colour(10, 20), 40 / 4 + 5);
    EXPECT_EQ(tunnel.turn_offset, 3);
    draw_tunnel_twisted(tunnel, surfaces);
    EXPECT_EQ(cell_colour(10, 20), (80 + 3) / 4 + 5);
    EXPECT_EQ(tunnel.turn_offset, 6);
    tunnel.turn_offset = 254;
    draw_tunnel_plain(tunnel, surfaces);
    EXPECT_EQ(cell_colour(10, 20), ((40 + 254) % 256) / 4 + 5);  // u + offset wraps
    EXPECT_EQ(tunnel.turn_offset, 1);
    EXPECT_EQ(tunnel.fly_offset, 0);
}

// The texel comes from row v + fly_offset, but the depth added stays v. At n = 6 the row wraps to
// 0: texel 30 plus 250 is 280, stored as 24.
TEST_F(Tunnel, ForwardLooksUpTheRowAheadAndAddsTheDepth) {
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) tex_b[y * 256 + x] = static_cast<uint8_t>(x + 2 * y);
    set_cell(TWISTED_MAP_AT, 7, 9, {30, 250});
    set_cell(PLAIN_MAP_AT, 7, 9, {99, 99});  // not used by the forward draw
    tunnel.turn_offset = 77;                 // nor is the turn
    for (int n = 0; n < 10; ++n) {
        draw_tunnel_forward(tunnel, surfaces);
        const uint8_t row = static_cast<uint8_t>(250 + n);  // v + fly_offset wraps
        EXPECT_EQ(cell_colour(7, 9), static_cast<uint8_t>(250 + 30 + 2 * row)) << n;
    }
    EXPECT_EQ(tunnel.fly_offset, 10);
    EXPECT_EQ(tunnel.turn_offset, 77);
}

TEST_F(Tunnel, ForwardCalled256TimesReturnsFlyOffsetToItsStart) {
    tunnel.fly_offset = 42;
    for (int n = 0; n < 256; ++n) draw_tunnel_forward(tunnel, surfaces);
    EXPECT_EQ(tunnel.fly_offset, 42);
}

// With a black texture every draw shows each cell's depth, which is never 0 after the
// maps are built: so no pixel still holds the 0 it started with.
TEST_F(Tunnel, EveryDrawWritesAllPixels) {
    init_tunnel(tunnel, surfaces);
    for (auto draw : {draw_tunnel_forward, draw_tunnel_twisted, draw_tunnel_plain}) {
        std::fill(frame.begin(), frame.end(), 0);
        draw(tunnel, surfaces);
        ASSERT_EQ(std::count(frame.begin(), frame.end(), 0), 0);
        // Checking against the plain map works for all three draws because both maps hold the same
        // v.
        for (int q = 0; q < TUNNEL_ROWS; ++q)
            for (int c = 0; c < TUNNEL_COLUMNS; ++c)
                ASSERT_EQ(cell_colour(c, q), cell(PLAIN_MAP_AT, c, q).v);
    }
}

// From row 250, rows 250 to 253 gain 4, rows 254 to 1 gain 6 and rows 2 to 5 gain 4. Texels wrap
// too: 254 + 4 is stored as 2.
TEST_F(Tunnel, LightBandAddsFourSixFourOverTwelveRowsWrapping) {
    std::fill(tex_b.begin(), tex_b.end(), 254);
    add_light_band(250, surfaces);
    for (int y = 0; y < 256; ++y) {
        const int offset = (y - 250 + 256) % 256;  // row within the band
        const int amount = offset < 4 ? 4 : offset < 8 ? 6 : offset < 12 ? 4 : 0;
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(tex_b[y * 256 + x], static_cast<uint8_t>(254 + amount)) << x << "," << y;
    }
}

// Wrapping addition loses nothing, so bands may overlap and be removed in another order; a sum
// clamped at 255 could not be undone.
TEST_F(Tunnel, LightBandsLeaveTheTextureExactlyAsBefore) {
    std::mt19937 random(11);
    for (uint8_t& b : tex_b) b = static_cast<uint8_t>(random());
    const Buffer before = tex_b;
    // Four bands three rows apart each frame, overlapping and wrapping, as in the greetings.
    uint8_t rows[4] = {0, 63, 127, 192};
    for (int frame_no = 0; frame_no < 300; ++frame_no) {
        uint8_t noted[4];
        // The row is noted before it moves on, because removal must use the row the band was added
        // at.
        for (int i = 0; i < 4; ++i) {
            noted[i] = rows[i];
            rows[i] = static_cast<uint8_t>(rows[i] - 3);
            add_light_band(noted[i], surfaces);
        }
        add_light_band(static_cast<uint8_t>(noted[0] + 5), surfaces);
        remove_light_band(static_cast<uint8_t>(noted[0] + 5), surfaces);
        for (int i = 0; i < 4; ++i) remove_light_band(noted[i], surfaces);
        ASSERT_EQ(tex_b, before) << frame_no;
    }
}

}  // namespace
}  // namespace effects
