// The fuzz targets' runs on the inputs they start from and on every input a fuzzing run has
// found (tests/fuzz/findings/, one file each, kept once the fault is mended): each player
// takes the seeds and the show's own module, and meets cut and found files without a fault
// (the sanitizer build checks the "without a fault").
#include "tests/fuzz/module_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
