// modtool render --card gus: modules of four and eight channels through the UltraSound player
// into a WAV file, its length rules, and modules it refuses.
#include "tools/modtool/render_gus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "module/testing/module_builder.h"
#include "platform/testing/machine_fixture.h"
#include "tools/modtool/render_mix.h"

namespace ultrasound {
namespace {

using module::testing::FileCell;
using module::testing::ModuleSpec;

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t field32(const std::string& bytes, size_t offset) {
    return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8 |
           uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
}

// The loudest sample of one side (0 left, 1 right) over a stretch of 48 kHz frames.
int peak(const std::string& wav, size_t first_frame, size_t last_frame, int side) {
    int peak = 0;
    for (size_t f = first_frame; f < last_frame && 44 + 4 * f + 3 < wav.size(); ++f) {
        const size_t at = 44 + 4 * f + 2 * side;
        const int16_t v = int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8);
        peak = std::max(peak, std::abs(int(v)));
    }
    return peak;
}

// One pattern, a looped tone on every channel from row 0, and one on channel 0 again at row
// 32; channels beyond the first are silent until their row.
ModuleSpec tones(uint8_t channels) {
    ModuleSpec spec;
    if (channels == 8) spec.signature = {'8', 'C', 'H', 'N'};
    spec.channel_count = channels;
    spec.song_length = 1;
    spec.restart = 0;
    spec.sample(1, 500, 64).loop_length_words = 500;
    spec.samples[1].data.resize(1000);
    for (int k = 0; k < 1000; ++k) spec.samples[1].data[k] = int8_t(k % 16 < 8 ? 80 : -80);
    for (uint8_t c = 0; c < channels; ++c) spec.cell(0, uint8_t(c * 4), c) = FileCell{428, 1, 0, 0};
    spec.cell(0, 32, 0) = FileCell{214, 1, 0, 0};
    return spec;
}

struct RenderRun {
    pc::testing::TempDrive dir;
    mixer::RenderOptions options;
    mixer::RenderResult result;
    std::string wav;

    explicit RenderRun(const ModuleSpec& spec, std::optional<double> seconds = std::nullopt) {
        dir.write("song.mod", spec.file_bytes());
        options.file = (dir.path() / "song.mod").string();
        options.wav = (dir.path() / "song.wav").string();
        options.gus = true;
        options.seconds = seconds;
        result = render_module_on_gus(options);
        wav = file_text(options.wav);
    }
};

class GusRender : public ::testing::TestWithParam<uint8_t> {};

// The song wraps after its one pattern: 64 rows of 6 ticks at 50 ticks a second, the first
// tick one tick after the start; the render stops at the tick that reads row 0 again.
TEST_P(GusRender, PlaysUntilTheSongWrapsIntoAWavFile) {
    RenderRun run(tones(GetParam()));
    ASSERT_TRUE(run.result.ok) << run.result.problem;
    EXPECT_NEAR(run.result.seconds, 385 / 50.0, 0.005);
    EXPECT_EQ(run.result.song_wraps, 1u);
    EXPECT_EQ(run.result.card_bytes, 1002u);  // the sample and its two copies, by DMA
    const std::string& w = run.wav;
    ASSERT_GT(w.size(), 44u);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(field32(w, 24), 48000u);
    EXPECT_EQ(field32(w, 40), w.size() - 44);
    EXPECT_EQ((w.size() - 44) / 4, run.result.frames);
    // The file also holds the few milliseconds of the load before the start.
    EXPECT_GE(double(run.result.frames), 48000 * run.result.seconds);
    EXPECT_LT(double(run.result.frames), 48000 * (run.result.seconds + 0.02));
    // Channel 0 sits left (pan 3): the first row is heard there at once, the right side only
    // when channel 1 (pan 12) comes in at row 4, 0.48 s later.
    EXPECT_GT(peak(w, 2400, 12000, 0), 1000);
    EXPECT_LT(peak(w, 2400, 12000, 1), peak(w, 2400, 12000, 0));
    EXPECT_GT(peak(w, 30000, 48000, 1), 1000);
}

INSTANTIATE_TEST_SUITE_P(FourAndEightChannels, GusRender, ::testing::Values(4, 8));

TEST(GusRenderLength, GivenSecondsPlayPastTheWraps) {
    RenderRun run(tones(4), 20.0);
    ASSERT_TRUE(run.result.ok) << run.result.problem;
    EXPECT_NEAR(run.result.seconds, 20.0, 0.002);
    EXPECT_EQ(run.result.song_wraps, 2u);  // at 7.70 s and at 15.38 s
    EXPECT_GT(peak(run.wav, 48000 * 19, 48000 * 20, 0), 1000);
}

TEST(GusRenderLength, ASongThatEndsStopsAtItsEnd) {
    ModuleSpec spec = tones(4);
    spec.restart = 127;  // past the song: it ends
    RenderRun run(spec);
    ASSERT_TRUE(run.result.ok) << run.result.problem;
    EXPECT_NEAR(run.result.seconds, 385 / 50.0, 0.005);
    EXPECT_EQ(run.result.song_wraps, 0u);
}

TEST(GusRenderLength, TwoRendersGiveTheSameFile) {
    const RenderRun a(tones(8)), b(tones(8));
    ASSERT_TRUE(a.result.ok && b.result.ok);
    EXPECT_EQ(a.wav, b.wav);
}

TEST(GusRenderRefusal, ModuleTheCardCannotHoldSaysWhy) {
    ModuleSpec spec = tones(4);
    spec.sample(2, 40000);
    RenderRun run(spec);
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.problem, run.options.file + ": a sample is longer than 65,534 bytes");
    std::ostringstream out, err;
    EXPECT_EQ(mixer::report_render(run.options, run.result, out, err), 1);
    EXPECT_EQ(err.str(), "modtool render: " + run.result.problem + "\n");
}

TEST(GusRenderRefusal, MissingFileAndUnknownSignature) {
    pc::testing::TempDrive dir;
    dir.write("junk.mod", std::vector<uint8_t>(2000, 0x41));
    mixer::RenderOptions o;
    o.gus = true;
    o.wav = (dir.path() / "out.wav").string();
    o.file = (dir.path() / "missing.mod").string();
    EXPECT_EQ(render_module_on_gus(o).problem, o.file + ": no such file");
    o.file = (dir.path() / "junk.mod").string();
    const mixer::RenderResult r = render_module_on_gus(o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problem, o.file + ": not a MOD file: no known signature at offset 1,080");
}

// A render that fails leaves an output that was there as it was, on either card, and no
// file beside it.
TEST(RenderRefusal, AFailedRenderLeavesTheExistingWavAsItWas) {
    pc::testing::TempDrive dir;
    const std::vector<uint8_t> earlier(497'952, 0x5A);
    dir.write("out.wav", earlier);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut = tones(4).file_bytes();
    cut.resize(1100);
    const std::vector<Case> cases{
        {"one byte", {0x41}}, {"junk", std::vector<uint8_t>(2000, 0x41)}, {"cut module", cut}};
    for (const Case& c : cases)
        for (bool gus : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (gus ? " on the UltraSound" : " on the Blaster"));
            dir.write("in.mod", c.bytes);
            mixer::RenderOptions o;
            o.gus = gus;
            o.file = (dir.path() / "in.mod").string();
            o.wav = (dir.path() / "out.wav").string();
            const mixer::RenderResult r = gus ? render_module_on_gus(o) : mixer::render_module(o);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(dir.read("out.wav"), earlier);
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mod", "out.wav"}));
        }
}

}  // namespace
}  // namespace ultrasound
