// Builds the show's music module from its score: synthesises every sample, lays out the
// module, then reads the written file back and checks it against the launcher's figures.
// Any mistake fails the build.
//
//   make_orbe_module SCORE OUTPUT.mod [--timeline]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mod_check.h"
#include "mod_writer.h"
#include "score_rules.h"
#include "synth.h"

namespace {

// Song row that is playing when vexora resynchronises its clock, estimated for a headless
// run with the mixing player; order position 0 is sized to end on it.
constexpr int RESYNC_ROW = 23;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void print_timeline(const music::Score& score) {
    const auto starts = music::position_start_rows(score);
    std::printf("pos pattern rows  song rows    show steps\n");
    for (size_t i = 0; i < score.order.size(); ++i) {
        std::printf("%3zu %7d %4d  %4d..%-4d  %4d..%d\n", i, score.order[i],
                    score.patterns[score.order[i]].length_rows, starts[i], starts[i + 1] - 1,
                    starts[i] - RESYNC_ROW, starts[i + 1] - 1 - RESYNC_ROW);
    }
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_orbe_module SCORE OUTPUT.mod [--timeline]\n");
        return 2;
    }
    const music::Score score = music::parse_score(read_text(argv[1]));
    const auto problems = music::check_score_rules(score);
    for (const auto& p : problems) std::fprintf(stderr, "score: %s\n", p.c_str());
    if (!problems.empty()) return 1;

    std::array<music::SampleSlot, music::SAMPLE_SLOTS> samples{};
    for (const auto& inst : score.instruments) {
        auto& slot = samples[inst.slot - 1];
        slot.name = inst.name;
        slot.volume = static_cast<uint8_t>(inst.volume);
        slot.data = music::synthesise(inst);
        if (!music::loop_joins_smoothly(slot.data)) {
            std::fprintf(stderr, "sample %s: loop end does not join the loop start\n",
                         inst.name.c_str());
            return 1;
        }
    }
    const auto bytes = music::write_module(score, samples);

    const std::filesystem::path out_path(argv[2]);
    if (out_path.has_parent_path()) std::filesystem::create_directories(out_path.parent_path());
    {
        std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + out_path.string());
    }

    // Check what is on disk, not what we meant to write.
    const std::string written = read_text(out_path);
    const auto report = music::check_show_module(
        {reinterpret_cast<const uint8_t*>(written.data()), written.size()});
    for (const auto& failure : report.failures)
        std::fprintf(stderr, "orbe.mod: %s\n", failure.c_str());
    if (!report.ok()) {
        std::filesystem::remove(out_path);  // so that the next build tries again
        return 1;
    }
    if (argc > 3 && std::string(argv[3]) == "--timeline") print_timeline(score);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_orbe_module: %s\n", e.what());
        return 1;
    }
}
