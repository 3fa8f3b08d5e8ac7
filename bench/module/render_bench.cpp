// modtool render beside two module libraries, on the show's module and on a generated one
// with sample loops, a pattern loop, jumps and every effect: the same 30 seconds of 48 kHz
// stereo each. libxmp is linked into this benchmark only and openmpt123 is run as a command;
// neither is part of the show.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "module/format.h"
#include "module/testing/module_builder.h"
#include "host/core/sound/wav.h"
#include "tools/modtool/render_gus.h"
#include "tools/modtool/render_mix.h"

namespace {

namespace fs = std::filesystem;
constexpr double RENDER_SECONDS = 30;
constexpr int RATE_HZ = 48000;

// The modules and WAVs of one run, removed when the benchmark ends.
struct ScratchDir {
    fs::path path = fs::temp_directory_path() / ("render_bench_" + std::to_string(getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& scratch_dir() {
    static const ScratchDir dir;
    return dir.path;
}

// Four channels; every pattern a pattern loop, effects 0 to F and E1 to EE, looped samples.
std::vector<uint8_t> every_effect_module() {
    module::testing::ModuleSpec spec;
    spec.song_length = 3;
    for (uint8_t j = 0; j < 3; ++j) spec.order[j] = j;
    for (uint8_t i = 1; i <= 4; ++i) {
        module::testing::SampleSpec& s = spec.sample(i, uint16_t(800 * i));
        s.loop_start_words = 200;
        s.loop_length_words = uint16_t(300 * i);
    }
    std::mt19937 rng(12);
    for (uint16_t p = 0; p < 3; ++p)
        for (uint8_t row = 0; row < 64; ++row)
            for (uint8_t c = 0; c < 4; ++c) {
                module::testing::FileCell& cell = spec.cell(p, row, c);
                cell.period = module::PERIOD_TABLE[0][rng() % 36];
                cell.sample = uint8_t(1 + rng() % 4);
                cell.effect = uint8_t(rng() % 16);
                cell.param = uint8_t(rng());
                // Jumps and breaks only where the song still goes on; speed kept playable.
                if (cell.effect == 0xB || cell.effect == 0xD) cell.effect = 0xA;
                if (cell.effect == 0xF) cell.param = uint8_t(3 + rng() % 4);
                if (cell.effect == 0xE) cell.param = uint8_t((1 + rng() % 14) << 4 | (rng() % 4));
                if (cell.effect == 0xE && (cell.param >> 4) == 0x6) cell.param = 0x60;
                if (cell.effect == 0xE && (cell.param >> 4) == 0xE) cell.param = 0xE1;
            }
    // A loop of the first sixteen rows twice, then on to a jump back to the second pattern.
    spec.cell(0, 0, 3) = {spec.cell(0, 0, 3).period, 1, 0xE, 0x60};
    spec.cell(0, 15, 3) = {0, 0, 0xE, 0x62};
    spec.cell(2, 63, 3) = {0, 0, 0xB, 0x01};
    const std::vector<uint8_t> bytes = spec.file_bytes();
    return bytes;
}

struct Module {
    const char* name;
    fs::path path;
};

const std::vector<Module>& modules() {
    static const std::vector<Module> list = [] {
        std::vector<Module> l;
        if (fs::exists(SHOW_MODULE_PATH)) l.push_back({"show", SHOW_MODULE_PATH});
        fs::path generated = scratch_dir() / "effects.mod";
        std::vector<uint8_t> bytes = every_effect_module();
        std::ofstream(generated, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        l.push_back({"every_effect", generated});
        return l;
    }();
    return list;
}

void label(benchmark::State& state, const Module& m) {
    state.SetLabel(m.name);
    state.counters["virtual_s_per_host_s"] = benchmark::Counter(
        RENDER_SECONDS * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ModtoolRender(benchmark::State& state) {
    const Module& m = modules()[size_t(state.range(0))];
    mixer::RenderOptions options;
    options.file = m.path.string();
    options.wav = (scratch_dir() / "modtool.wav").string();
    options.stereo = true;
    options.seconds = RENDER_SECONDS;
    for (auto _ : state) {
        mixer::RenderResult r = mixer::render_module(options);
        if (!r.ok) state.SkipWithError(r.problem.c_str());
    }
    label(state, m);
}

// The same through the UltraSound player on the emulated card (modtool render --card gus).
void BM_ModtoolRenderGus(benchmark::State& state) {
    const Module& m = modules()[size_t(state.range(0))];
    mixer::RenderOptions options;
    options.file = m.path.string();
    options.wav = (scratch_dir() / "modtool_gus.wav").string();
    options.stereo = true;
    options.gus = true;
    options.seconds = RENDER_SECONDS;
    for (auto _ : state) {
        mixer::RenderResult r = ultrasound::render_module_on_gus(options);
        if (!r.ok) state.SkipWithError(r.problem.c_str());
    }
    label(state, m);
}

// libxmp's default render of 30 s into memory; with `to_wav`, written to a WAV file as it
// comes, as modtool render and openmpt123 write theirs.
void libxmp_render(benchmark::State& state, bool to_wav) {
    const Module& m = modules()[size_t(state.range(0))];
    std::vector<int16_t> buffer(2 * 1024);
    const long frames_wanted = long(RENDER_SECONDS * RATE_HZ);
    for (auto _ : state) {
        pc::WavWriter wav;
        std::string error;
        if (to_wav && !wav.open(scratch_dir() / "libxmp.wav", error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        xmp_context ctx = xmp_create_context();
        if (xmp_load_module(ctx, const_cast<char*>(m.path.c_str())) != 0) {
            state.SkipWithError("libxmp does not load the module");
            xmp_free_context(ctx);
            break;
        }
        xmp_start_player(ctx, RATE_HZ, 0);
        for (long done = 0; done < frames_wanted; done += 1024) {
            xmp_play_buffer(ctx, buffer.data(), int(buffer.size() * sizeof(int16_t)), 0);
            if (to_wav) wav.write(buffer.data(), buffer.size() / 2);
        }
        benchmark::DoNotOptimize(buffer.data());
        if (to_wav && !wav.finish(error)) state.SkipWithError(error.c_str());
        xmp_end_player(ctx);
        xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
    label(state, m);
}

void BM_Libxmp(benchmark::State& state) {
    libxmp_render(state, false);
}

void BM_LibxmpToWav(benchmark::State& state) {
    libxmp_render(state, true);
}

void BM_Openmpt123(benchmark::State& state) {
    const Module& m = modules()[size_t(state.range(0))];
    fs::path copy = scratch_dir() / (std::string(m.name) + ".mod");
    fs::copy_file(m.path, copy, fs::copy_options::overwrite_existing);
    const std::string command = "openmpt123 --quiet --force --render --no-float --samplerate " +
                                std::to_string(RATE_HZ) + " --end-time " +
                                std::to_string(int(RENDER_SECONDS)) + " '" + copy.string() +
                                "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("openmpt123 did not render");
    label(state, m);
}

void each_module(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < modules().size(); ++i) b->Arg(int64_t(i));
    // Wall time: openmpt123 spends its CPU in a child process.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ModtoolRender)->Apply(each_module);
BENCHMARK(BM_ModtoolRenderGus)->Apply(each_module);
BENCHMARK(BM_Libxmp)->Apply(each_module);
BENCHMARK(BM_LibxmpToWav)->Apply(each_module);
BENCHMARK(BM_Openmpt123)->Apply(each_module);

}  // namespace

BENCHMARK_MAIN();
