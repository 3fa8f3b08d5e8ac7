// What the virtual PC costs the host: one bus cycle of a polling loop, and whole headless runs
// of the show (each one is 70 virtual seconds).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "launcher/launcher.h"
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

void whole_show(benchmark::State& state, const char* keys) {
    for (auto _ : state) {
        pc::testing::MachineFixture f;
        std::filesystem::copy_file(VEXORA_DAT, f.drive().path() / "vexora.dat");
        f.type(keys);
        f.run(launcher::launcher_main);
        state.counters["virtual_s"] = pc::to_seconds(f.machine().now());
    }
}

void BM_WholeShowWithoutSound(benchmark::State& state) { whole_show(state, "4"); }
void BM_WholeShowSoundBlasterPro(benchmark::State& state) { whole_show(state, "2251"); }
void BM_WholeShowUltraSound(benchmark::State& state) { whole_show(state, "3451"); }
BENCHMARK(BM_WholeShowWithoutSound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeShowSoundBlasterPro)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeShowUltraSound)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
