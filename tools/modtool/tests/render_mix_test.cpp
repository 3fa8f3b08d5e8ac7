// modtool render's options, and a render of a small module into a WAV file.
#include "tools/modtool/render_mix.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mixer/tests/player_fixture.h"

namespace mixer {
namespace {

TEST(RenderOptions, DspVersions) {
    EXPECT_EQ(parse_dsp_version("3.02"), 0x0302);
    EXPECT_EQ(parse_dsp_version("4.05"), 0x0405);
    EXPECT_EQ(parse_dsp_version("2.01"), 0x0201);
    for (const char* bad : {"4", "4.5", "x.05", "0.10", "4.005", ".05", "4.-1"})
        EXPECT_FALSE(parse_dsp_version(bad)) << bad;
}

// The little-endian 32-bit field at `offset` of a file.
uint32_t field32(const std::string& bytes, size_t offset) {
    return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8 |
           uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
}

TEST(Render, SmallModuleIntoAWavFileUntilItWraps) {
    pc::testing::TempDrive dir;
    module::testing::ModuleSpec spec = testing::small_module(true);
    dir.write("tiny.mod", spec.file_bytes());
    RenderOptions o;
    o.file = (dir.path() / "tiny.mod").string();
    o.wav = (dir.path() / "tiny.wav").string();
    o.stereo = true;
    const RenderResult r = render_module(o);
    ASSERT_TRUE(r.ok) << r.problem;
    // One pattern of 64 rows at speed 6, the last one heard whole: 390 ticks at 50 per
    // second, three of them run by the start, then the card's lead of four ticks.
    EXPECT_NEAR(r.seconds, (390 - 3) / 50.0 + 0.08, 0.01);
    EXPECT_EQ(r.song_wraps, 1u);
    std::ifstream in(o.wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(field32(bytes, 24), 48000u);
    EXPECT_EQ(field32(bytes, 40), bytes.size() - 44);
    EXPECT_EQ((bytes.size() - 44) / 4, r.frames);
    EXPECT_GT(r.frames, uint64_t(48000 * 7.5));
    // The stereo card took two bytes per frame at 45,454 bytes per second.
    EXPECT_NEAR(double(r.card_bytes), 45454.5 * r.seconds, 45454.5 * 0.1);
}

// With a length given, every time round is counted, whether the sequencer wrapped at the
// song's end or a jump went back to music already played.
TEST(Render, AGivenLengthCountsEveryTimeTheSongComesRound) {
    struct Case {
        const char* how;
        int jump_row;  // a B00 at this row of channel 1; -1: none, the song wraps
        uint32_t rounds;
    };
    for (const Case& c : {Case{"wrap every 64 rows (7.68 s)", -1, 2},
                          Case{"jump back every 32 rows (3.84 s)", 31, 5}}) {
        SCOPED_TRACE(c.how);
        pc::testing::TempDrive dir;
        module::testing::ModuleSpec spec = testing::small_module();
        if (c.jump_row >= 0)
            spec.cell(0, uint8_t(c.jump_row), 1) = module::testing::FileCell{0, 0, 0xB, 0x00};
        dir.write("round.mod", spec.file_bytes());
        RenderOptions o;
        o.file = (dir.path() / "round.mod").string();
        o.wav = (dir.path() / "round.wav").string();
        o.seconds = 20.0;
        const RenderResult r = render_module(o);
        ASSERT_TRUE(r.ok) << r.problem;
        EXPECT_EQ(r.song_wraps, c.rounds);
    }
}

// Seconds of sound at the end of a render, up to the last frame that is not silent, counted
// back to the last silent stretch of at least a tick before it.
double last_sound_seconds(const std::string& wav) {
    const size_t frames = (wav.size() - 44) / 4;
    auto silent = [&](size_t f) { return field32(wav, 44 + 4 * f) == 0; };
    size_t last = frames;
    while (last > 0 && silent(last - 1)) --last;
    size_t first = last;
    size_t quiet = 0;
    while (first > 0 && quiet < 960) {
        --first;
        quiet = silent(first) ? quiet + 1 : 0;
    }
    return double(last - first - quiet) / 48000.0;
}

TEST(Render, TheRowThatBringsTheSongRoundIsHeardWhole) {
    // Rows 0 to 3 are silent; row 4 starts a note and brings the song round: by a wrap to
    // the restart position, by the end, or by a jump back. The note sounds for the row's six
    // ticks (0.12 s) before the render stops.
    struct Case {
        const char* how;
        uint8_t restart;
        module::testing::FileCell last;
    };
    const Case cases[] = {
        {"wrap", 0, module::testing::FileCell{0, 0, 0xD, 0x00}},
        {"end", 127, module::testing::FileCell{0, 0, 0xD, 0x00}},
        {"jump back", 0, module::testing::FileCell{0, 0, 0xB, 0x00}},
    };
    for (const Case& c : cases) {
        pc::testing::TempDrive dir;
        module::testing::ModuleSpec spec = testing::small_module();
        spec.restart = c.restart;
        spec.cell(0, 0, 0) = module::testing::FileCell{};
        spec.cell(0, 4, 0) = module::testing::FileCell{428, 1, 0, 0};
        spec.cell(0, 4, 1) = c.last;
        dir.write("round.mod", spec.file_bytes());
        RenderOptions o;
        o.file = (dir.path() / "round.mod").string();
        o.wav = (dir.path() / "round.wav").string();
        o.stereo = true;
        ASSERT_TRUE(render_module(o).ok) << c.how;
        std::ifstream in(o.wav, std::ios::binary);
        const std::string wav((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        // A wrap or jump lets the looped note run on into the next row until the card has
        // played what was mixed.
        const double heard = last_sound_seconds(wav);
        EXPECT_GE(heard, 0.115) << c.how;
        EXPECT_LE(heard, 0.16) << c.how;
    }
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The render hands the sound to the file in longer pieces than the machine's millisecond;
// the sound is the same, frame for frame, for every card, DSP and rate, and for an odd piece
// length that ends between frames.
TEST(Render, LongerPiecesOfSoundGiveTheSameWav) {
    struct Case {
        bool stereo;
        uint16_t dsp;
        uint16_t rate;
    };
    const Case cases[] = {{false, 0x0201, 8000}, {false, 0x0302, 22000}, {true, 0x0302, 22000},
                          {true, 0x0405, 11025}, {false, 0x0405, 25600}, {true, 0x0201, 8000}};
    pc::testing::TempDrive dir;
    dir.write("piece.mod", testing::small_module(true).file_bytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dsp) + (c.stereo ? " stereo " : " mono ") +
                     std::to_string(c.rate));
        RenderOptions o;
        o.file = (dir.path() / "piece.mod").string();
        o.stereo = c.stereo;
        o.dsp_version = c.dsp;
        o.mix_rate = c.rate;
        o.seconds = 3.0;
        std::string reference;
        for (const pc::VirtualTime piece :
             {pc::PS_PER_MS, RENDER_PACE_INTERVAL, pc::VirtualTime(7'777'777'777)}) {
            o.wav = (dir.path() / ("piece-" + std::to_string(piece) + ".wav")).string();
            const RenderResult r = render_module(o, piece);
            ASSERT_TRUE(r.ok) << r.problem;
            const std::string wav = file_bytes(o.wav);
            ASSERT_GT(wav.size(), 44u + 4 * 48000 * 2);
            if (piece == pc::PS_PER_MS)
                reference = wav;
            else
                EXPECT_TRUE(wav == reference) << "pieces of " << piece << " ps";
        }
    }
}

TEST(Render, RefusesWhatCannotBePlayed) {
    pc::testing::TempDrive dir;
    dir.write("junk.mod", std::vector<uint8_t>(2000, 0x41));
    RenderOptions o;
    o.file = (dir.path() / "junk.mod").string();
    o.wav = (dir.path() / "junk.wav").string();
    EXPECT_FALSE(render_module(o).ok);
    o.file = (dir.path() / "missing.mod").string();
    EXPECT_FALSE(render_module(o).ok);
}

}  // namespace
}  // namespace mixer
