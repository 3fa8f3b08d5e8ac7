// The pictures of the whole show, pinned: for every scene a digest of each frame the monitor
// scanned (the 64,000 palette indices and the 768 DAC bytes in force), folded in order, with
// the number of frames. A change to what any scene draws, where or in which colours, shows
// here even where the scene's own checks still hold. The run is the show's alone (the test
// clock, no sound), so changes to the music players leave these figures alone.
//
// To renew the table after a scene was meant to change: run
//   SCENE_DIGESTS_RENEW=DIR build/intro/tests/intro_tests --gtest_filter='SceneDigests.*'
// which prints the new rows and writes DIR/scene_NN.ppm (the middle frame of each scene);
// look at the pictures, then paste the rows below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "intro/show_events.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"
#include "platform/chips/vga.h"
#include "show_recorder.h"
#include "test_captions.h"
#include "test_clock.h"

namespace {

struct SceneDigest {
    int scene;
    uint32_t frames;
    uint64_t digest;
};

// Made from a run whose frames were looked at picture by picture (see the top of the file).
constexpr SceneDigest EXPECTED[] = {
    {1, 108, 0x4f34ce718cfec3b0ull},   {2, 6, 0xadbe263f6e1f371cull},
    {3, 661, 0xcbb3bd9a7fc404d3ull},   {4, 175, 0xc57b73df7e091a6eull},
    {5, 176, 0x36014f99d3ffd632ull},   {6, 109, 0x0cb21eb2408ea01eull},
    {7, 219, 0x6caed734c1979903ull},   {8, 88, 0xbf706202e419915full},
    {9, 87, 0xc4e2cc3270f0b1eaull},    {10, 187, 0x65f772118f32d3b2ull},
    {11, 186, 0xd01d7d8dc0c25d12ull},  {12, 186, 0x55c34ef752865514ull},
    {13, 186, 0x99f59dd55439d05aull},  {14, 186, 0xea17adff7aa5fac5ull},
    {15, 186, 0xea22dd536255fabcull},  {16, 186, 0x9cc141bf5bb511c3ull},
    {17, 186, 0xe047db41da475f1aull},  {18, 88, 0x52e49c3986e9cf3aull},
    {19, 1451, 0x86906ebe1b9ce6eeull}, {20, 246, 0xb75b1efcd2828f5full},
};

constexpr int SCENES = 20;
constexpr int SCREEN_BYTES = 320 * 200;

// FNV-1a over 64-bit words: cheap enough to run on every scanned frame.
uint64_t fold(uint64_t h, const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001B3ull;
    }
    for (size_t i = size - size % 8; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

// A machine that hands every scanned frame to the test.
class WatchedMachine : public pc::testing::MachineFixture {
  public:
    void frame_scanned(pc::Vga& vga, pc::VirtualTime at) override {
        MachineFixture::frame_scanned(vga, at);
        const int scene = intro::current_scene;
        if (vga.mode() != 0x13 || scene < 1 || scene > SCENES) return;
        SceneDigest& d = seen[scene - 1];
        d.scene = scene;
        d.frames += 1;
        d.digest = fold(d.digest, pc::physical(pc::Vga::GRAPHICS_ADDRESS), SCREEN_BYTES);
        d.digest = fold(d.digest, vga.dac().data(), vga.dac().size());
        frames[scene - 1].push_back(frame_rgb(vga));
    }

    SceneDigest seen[SCENES] = {};
    // Kept only when renewing, for the pictures.
    bool keep_frames = false;
    std::vector<std::vector<uint8_t>> frames[SCENES];

  private:
    std::vector<uint8_t> frame_rgb(const pc::Vga& vga) const {
        if (!keep_frames) return {};
        std::vector<uint8_t> rgb(3 * SCREEN_BYTES);
        const uint8_t* screen = pc::physical(pc::Vga::GRAPHICS_ADDRESS);
        for (int i = 0; i < SCREEN_BYTES; ++i)
            for (int c = 0; c < 3; ++c) rgb[3 * i + c] = uint8_t(vga.dac()[3 * screen[i] + c] * 4);
        return rgb;
    }
};

void write_ppm(const std::string& path, const std::vector<uint8_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6\n320 200\n255\n");
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
}

void renew(const WatchedMachine& m, const std::string& dir) {
    for (int s = 0; s < SCENES; ++s) {
        const SceneDigest& d = m.seen[s];
        std::printf("    {%d, %u, 0x%016llxull},\n", d.scene, d.frames,
                    static_cast<unsigned long long>(d.digest));
        if (!m.frames[s].empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "/scene_%02d.ppm", s + 1);
            write_ppm(dir + name, m.frames[s][m.frames[s].size() / 2]);
        }
    }
}

TEST(SceneDigests, EveryScenePaintsWhatItPaintedWhenItWasChecked) {
    WatchedMachine m;
    const char* renew_dir = std::getenv("SCENE_DIGESTS_RENEW");
    m.keep_frames = renew_dir != nullptr;
    intro_testing::write_captions(m, 0);
    intro_testing::ShowRecorder recorder(m);
    ASSERT_EQ(m.run(intro_testing::run_vexora_with_clock), 0);
    ASSERT_EQ(recorder.last_scene_started(), SCENES);
    if (renew_dir != nullptr) renew(m, renew_dir);
    ASSERT_EQ(std::size(EXPECTED), size_t(SCENES)) << "the table needs renewing";
    for (const SceneDigest& e : EXPECTED) {
        const SceneDigest& d = m.seen[e.scene - 1];
        EXPECT_EQ(d.frames, e.frames) << "scene " << e.scene;
        EXPECT_EQ(d.digest, e.digest) << "scene " << e.scene;
    }
}

}  // namespace
