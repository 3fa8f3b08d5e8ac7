// mix_output in output samples per second (items/s; in stereo a sample is one side's byte),
// mono and stereo, with four voices: two below step 1.0 (interpolating) and two above; and
// one voice through the plain and the wide run kernel at three steps.
//
// With the show's module made: a whole render through MixPlayer on the emulated Sound
// Blaster Pro in-process, and then `modtool render` and `openmpt123 --render` of the same file
// run one after the other as processes, each writing a 48 kHz 16-bit stereo WAV of the whole
// song; the counters give both host times and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mixer/mix_output.h"
#include "mixer/player_state.h"
#include "mixer/software_mixer.h"
#include "mixer/playback.h"
#include "platform/machine/machine.h"
#include "tools/modtool/render_mix.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t REGION = 0x5'0000;
constexpr uint32_t TABLE = REGION + mixer::MIX_REGION_BYTES;

void mix_output_samples_per_second(benchmark::State& state) {
    const bool stereo = state.range(0) != 0;
    pc::MachineSettings settings;
    settings.sb_dsp_version = 0;
    pc::Machine machine(settings);
    pc::MachineScope scope(machine);

    mixer::MixPlayer& m = mixer::mix_player;
    m = mixer::MixPlayer{};
    m.stereo = stereo ? 1 : 0;
    m.mix_region = REGION;
    m.volume_table = TABLE;
    m.music_scale = 39;
    m.step_numerator = mixer::step_numerator_for(22000);
    m.geometry = mixer::output_geometry(22000, stereo);
    mixer::build_volume_table(reinterpret_cast<int8_t*>(pc::physical(TABLE)));

    mixer::Playback& p = mixer::mix_playback;
    p = mixer::Playback{};
    p.module.channel_count = 4;
    std::vector<std::vector<int8_t>> samples(4, std::vector<int8_t>(4000));
    const uint16_t pitches[4] = {428, 214, 113, 160};  // steps 97, 194, 368, 260
    for (size_t c = 0; c < 4; ++c) {
        for (size_t i = 0; i < samples[c].size(); ++i)
            samples[c][i] = int8_t((i * (c + 3)) % 251 - 125);
        mixer::MixVoice& v = p.voices[c];
        v.data = samples[c].data();
        v.data_length = uint16_t(samples[c].size());
        v.end = v.data_length;
        v.loop_start = 1000;
        v.loop_end = v.data_length;
        v.pitch = pitches[c];
        p.channels[c].output_volume = 64;
    }
    // Idle: every call mixes one ticks_chunk.
    int64_t bytes = 0;
    for (auto _ : state) {
        mixer::mix_output();
        bytes += m.geometry.ticks_chunk;
        benchmark::DoNotOptimize(pc::physical(REGION)[m.write_offset]);
    }
    state.SetItemsProcessed(bytes);
    state.counters["frames_per_second"] =
        benchmark::Counter(double(stereo ? bytes / 2 : bytes), benchmark::Counter::kIsRate);
}
BENCHMARK(mix_output_samples_per_second)->ArgName("stereo")->Arg(0)->Arg(1);

// One looped voice added into a tick's samples through each run kernel, at a step below 1.0
// (interpolating), one below 2.0 and one above: samples per second.
void mix_voice_samples_per_second(benchmark::State& state) {
    const auto kernel = state.range(0) != 0 ? mixer::RunKernel::WIDE : mixer::RunKernel::PLAIN;
    const auto step = uint16_t(state.range(1));
    std::vector<int8_t> table(mixer::VOLUME_TABLE_BYTES);
    mixer::build_volume_table(table.data());
    std::vector<int8_t> data(4000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t((i * 7) % 251 - 125);
    mixer::MixVoice v{};
    v.data = data.data();
    v.data_length = uint16_t(data.size());
    v.end = v.data_length;
    v.loop_start = 1000;
    v.loop_end = v.data_length;
    std::vector<int8_t> out(441);
    int64_t samples = 0;
    for (auto _ : state) {
        mixer::mix_voice(v, step, table.data() + 40 * mixer::VOLUME_ROW_BYTES, out.data(),
                         out.size(), mixer::Contribution::ADD, kernel);
        samples += int64_t(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(mix_voice_samples_per_second)
    ->ArgNames({"wide", "step"})
    ->ArgsProduct({{0, 1}, {97, 368, 700}});

bool show_module_made() {
    return fs::is_regular_file(SHOW_MODULE_PATH);
}

// A copy of the show's module in a directory of its own, for the tools to write next to.
struct Scratch {
    fs::path directory;
    fs::path module;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "mixer-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        directory = pattern;
        module = directory / "orbe.mod";
        fs::copy_file(SHOW_MODULE_PATH, module);
    }
    ~Scratch() {
        std::error_code ec;
        if (!directory.empty()) fs::remove_all(directory, ec);
    }
};

void render_in_process(benchmark::State& state) {
    if (!show_module_made()) {
        state.SkipWithError("the show's module has not been made");
        return;
    }
    Scratch scratch;
    mixer::RenderOptions o;
    o.file = scratch.module.string();
    o.wav = (scratch.directory / "render.wav").string();
    o.stereo = true;
    double virtual_seconds = 0;
    for (auto _ : state) {
        const mixer::RenderResult r = mixer::render_module(o);
        if (!r.ok) {
            state.SkipWithError(r.problem.c_str());
            return;
        }
        virtual_seconds += r.seconds;
    }
    state.counters["song_seconds_per_second"] =
        benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(render_in_process)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double seconds_to_run(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

void modtool_and_openmpt123_render(benchmark::State& state) {
    if (!show_module_made()) {
        state.SkipWithError("the show's module has not been made");
        return;
    }
    if (std::system("command -v openmpt123 > /dev/null 2>&1") != 0) {
        state.SkipWithError("openmpt123 is not installed");
        return;
    }
    Scratch scratch;
    const std::string module = "'" + scratch.module.string() + "'";
    const std::string ours = std::string("'") + MODTOOL_EXE + "' render " + module +
                             " --card sbpro --wav '" +
                             (scratch.directory / "modtool.wav").string() + "' > /dev/null";
    const std::string theirs =
        "openmpt123 --quiet --render --force --no-float --samplerate 48000 " + module +
        " > /dev/null 2>&1";
    double ours_total = 0, theirs_total = 0;
    for (auto _ : state) {
        const double a = seconds_to_run(ours);
        const double b = seconds_to_run(theirs);
        if (a < 0 || b < 0) {
            state.SkipWithError("a render failed");
            return;
        }
        ours_total += a;
        theirs_total += b;
    }
    const double n = double(state.iterations());
    state.counters["modtool_render_s"] = ours_total / n;
    state.counters["openmpt123_render_s"] = theirs_total / n;
    state.counters["modtool_over_openmpt123"] = ours_total / theirs_total;
}
BENCHMARK(modtool_and_openmpt123_render)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
