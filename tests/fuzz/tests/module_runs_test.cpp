// The fuzz targets' runs on the inputs they start from and on every input a fuzzing run has
// found (tests/fuzz/findings/, one file each, kept once the fault is mended): each player
// takes the seeds and the show's own module, and meets cut and found files without a fault
// (the sanitizer build checks the "without a fault").
#include "tests/fuzz/module_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/machine/port_bus.h"
#include "tests/fuzz/seed_modules.h"

namespace {

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// The seeds and the show's module, by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
    for (const auto& [name, spec] : fuzzing::seed_modules())
        all.push_back({name, spec.file_bytes()});
    all.push_back({"orbe.mod", file_bytes(SHOW_MODULE_PATH)});
    return all;
}

TEST(ModuleRuns, BothPlayersTakeEverySeed) {
    for (const auto& [name, bytes] : seeds()) {
        ASSERT_GT(bytes.size(), 1084u) << name;
        EXPECT_TRUE(fuzzing::play_with_mixing_player(bytes.data(), bytes.size())) << name;
        EXPECT_TRUE(fuzzing::play_with_ultrasound_player(bytes.data(), bytes.size())) << name;
    }
}

// The fuzz targets keep freed blocks for the next input's machine: a run on kept blocks, dirtied
// by the runs before, must end exactly as one on fresh blocks.
TEST(ModuleRuns, RunsOnKeptBlocksEndAsOnFreshOnes) {
    fuzzing::digest_runs();
    struct Outcome {
        bool mixing, ultrasound;
        uint64_t mixing_digest, ultrasound_digest;
    };
    auto play = [](const std::vector<uint8_t>& bytes) {
        Outcome o{};
        o.mixing = fuzzing::play_with_mixing_player(bytes.data(), bytes.size());
        o.mixing_digest = fuzzing::last_run_digest();
        o.ultrasound = fuzzing::play_with_ultrasound_player(bytes.data(), bytes.size());
        o.ultrasound_digest = fuzzing::last_run_digest();
        return o;
    };
    const auto all = seeds();
    std::vector<Outcome> fresh;
    for (const auto& [name, bytes] : all) fresh.push_back(play(bytes));
    fuzzing::keep_freed_blocks();
    // Twice over, the second time after every other seed has dirtied the blocks.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < all.size(); ++i) {
            const Outcome kept = play(all[i].second);
            EXPECT_EQ(kept.mixing, fresh[i].mixing) << all[i].first;
            EXPECT_EQ(kept.ultrasound, fresh[i].ultrasound) << all[i].first;
            EXPECT_EQ(kept.mixing_digest, fresh[i].mixing_digest) << all[i].first;
            EXPECT_EQ(kept.ultrasound_digest, fresh[i].ultrasound_digest) << all[i].first;
        }
    }
    // The seeds differ, so the digests do too: they see what the runs did.
    EXPECT_NE(fresh[0].mixing_digest, fresh[1].mixing_digest);
    EXPECT_NE(fresh[0].ultrasound_digest, fresh[1].ultrasound_digest);
    // And the blocks did come back: a kept block is the next one of its size, cleared.
    auto* block = static_cast<uint8_t*>(pc::take_zeroed_block(4096));
    std::fill(block, block + 4096, uint8_t(0xA5));
    pc::give_back_block(block, 4096);
    auto* again = static_cast<uint8_t*>(pc::take_zeroed_block(4096));
    EXPECT_EQ(again, block);
    EXPECT_TRUE(std::all_of(again, again + 4096, [](uint8_t b) { return b == 0; }));
    pc::give_back_block(again, 4096);
}

TEST(ModuleRuns, CutSeedsAreRefusedOrPlayed) {
    // Through the header, the order list, the first pattern and into the samples.
    for (const auto& [name, bytes] : seeds()) {
        for (size_t cut : {size_t(0), size_t(1), size_t(20), size_t(950), size_t(1083),
                           size_t(1084), size_t(1084 + 1023), bytes.size() - 1}) {
            fuzzing::play_with_mixing_player(bytes.data(), cut);
            fuzzing::play_with_ultrasound_player(bytes.data(), cut);
        }
    }
}

TEST(ModuleRuns, EveryFoundInputPlaysWithoutAFault) {
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_FINDINGS_DIR)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
        const std::vector<uint8_t> bytes = file_bytes(entry.path());
        fuzzing::play_with_mixing_player(bytes.data(), bytes.size());
        fuzzing::play_with_ultrasound_player(bytes.data(), bytes.size());
        SUCCEED() << entry.path().filename();
    }
}

}  // namespace
