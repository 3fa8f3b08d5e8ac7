// modtool play's cost and its start: the executable plays the show's module for a few seconds
// through SDL's dummy sound driver (which takes the sound at a real device's pace) and says,
// with -v, how long after its start the device first took sound and how much CPU it used.
// Counters: first_sound_ms and cpu_percent (of one core), per card.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

constexpr int PLAY_SECONDS = 5;

void BM_Play(benchmark::State& state, const char* card) {
    double first_sound_ms = 0, cpu_percent = 0;
    for (auto _ : state) {
        // SIGINT after the playing time: play ends as on Ctrl-C and reports its figures.
        const std::string command = std::string("SDL_AUDIODRIVER=dummy timeout --preserve-status -s INT ") +
                                    std::to_string(PLAY_SECONDS) + " " MODTOOL_PATH " play " +
                                    SHOW_MODULE_PATH + " -v --card " + card + " </dev/null 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot run modtool");
            return;
        }
        std::string said;
        char bytes[512];
        while (size_t n = fread(bytes, 1, sizeof bytes, pipe)) said.append(bytes, n);
        pclose(pipe);
        std::smatch m;
        if (std::regex_search(said, m, std::regex(R"(first sound (\d+) ms)")))
            first_sound_ms = std::stod(m[1]);
        if (std::regex_search(said, m, std::regex(R"(\(([0-9.e-]+) % of a core\))")))
            cpu_percent = std::stod(m[1]);
        else
            state.SkipWithError(said.c_str());
    }
    state.counters["first_sound_ms"] = first_sound_ms;
    state.counters["cpu_percent"] = cpu_percent;
}

BENCHMARK_CAPTURE(BM_Play, sbpro, "sbpro")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Play, sb, "sb")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Play, gus, "gus")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
