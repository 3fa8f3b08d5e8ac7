// The program-file target's run on its seeds and on damaged copies of them: the show's own
// program file is taken, each damaged copy refused with a reason.
#include "tests/fuzz/program_file_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

TEST(ProgramFileRuns, TheShowsProgramFileIsTakenAndItsDamagedCopiesAreNot) {
    const std::vector<uint8_t> good = file_bytes(VEXORA_DAT);
    ASSERT_GT(good.size(), 64u);
    EXPECT_TRUE(fuzzing::load_program_file(good.data(), good.size()));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> flipped = good, cut = good, longer = good, empty;
    flipped[good.size() / 2] ^= 0x10;
    cut.resize(5000);
    longer.push_back(0);
    for (const Case& c : {Case{"flipped", flipped}, Case{"cut", cut}, Case{"longer", longer},
                          Case{"empty", empty}}) {
        std::string refusal;
        EXPECT_FALSE(fuzzing::load_program_file(c.bytes.data(), c.bytes.size(), &refusal))
            << c.name;
        EXPECT_FALSE(refusal.empty()) << c.name;
    }
}

}  // namespace
