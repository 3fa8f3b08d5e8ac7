// What the virtual PC costs the host: one bus cycle of a polling loop, whole headless runs of
// the show (each one is 70 virtual seconds) with skipping on and off, and one screenshot.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "launcher/launcher.h"
#include "platform/host/png.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

void BM_PollingTheRetrace(benchmark::State& state) {
    pc::testing::MachineFixture f;
    pc::MachineScope scope(f.machine());
    for (auto _ : state) benchmark::DoNotOptimize(pc::in8(0x3DA));
    state.counters["virtual_s_per_host_s"] =
        benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PollingTheRetrace);

void BM_PollingTheSharedClock(benchmark::State& state) {
    pc::testing::MachineFixture f;
    pc::MachineScope scope(f.machine());
    for (auto _ : state) benchmark::DoNotOptimize(pc::bios_data_read32(0xF0));
    state.counters["virtual_s_per_host_s"] =
        benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PollingTheSharedClock);

// Skipping on and off side by side: the same run, so the ratio is what skipping buys.
void whole_show(benchmark::State& state, const char* keys, bool skipping) {
    pc::MachineSettings settings;
    settings.skip_steady_polls = skipping;
    double virtual_s = 0;
    for (auto _ : state) {
        pc::testing::MachineFixture f(settings);
        std::filesystem::copy_file(VEXORA_DAT, f.drive().path() / "vexora.dat");
        f.type(keys);
        f.run(launcher::launcher_main);
        virtual_s = pc::to_seconds(f.machine().now());
    }
    state.counters["virtual_s"] = virtual_s;
    state.counters["virtual_s_per_host_s"] =
        benchmark::Counter(virtual_s * double(state.iterations()), benchmark::Counter::kIsRate);
}

#define WHOLE_SHOW(name, keys)                                    \
    BENCHMARK_CAPTURE(whole_show, name##_skipping, keys, true)    \
        ->Unit(benchmark::kMillisecond)                           \
        ->Iterations(3);                                          \
    BENCHMARK_CAPTURE(whole_show, name##_every_poll, keys, false) \
        ->Unit(benchmark::kMillisecond)                           \
        ->Iterations(3)

WHOLE_SHOW(without_sound, "4");
WHOLE_SHOW(sound_blaster_pro, "2251");
WHOLE_SHOW(sound_blaster, "1251");
WHOLE_SHOW(ultrasound, "3451");

// A screenshot of the fire tunnel as --screenshot writes it.
void BM_Screenshot(benchmark::State& state) {
    pc::testing::MachineFixture f;
    std::filesystem::copy_file(VEXORA_DAT, f.drive().path() / "vexora.dat");
    f.type("4");
    f.capture_at(8.0);
    f.run(launcher::launcher_main);
    const pc::ScreenPicture& picture = f.captures().begin()->second;
    const std::filesystem::path file = f.drive().path() / "shot.png";
    std::string error;
    for (auto _ : state)
        if (!pc::write_png(picture, file, error)) state.SkipWithError(error.c_str());
    state.SetLabel(std::to_string(picture.width) + "x" + std::to_string(picture.height));
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
