// What the virtual PC costs the host: one bus cycle of a polling loop, the UltraSound's voices,
// whole headless runs of the show (each one is 70 virtual seconds) with skipping on and off,
// and one screenshot.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "launcher/launcher.h"
#include "platform/sound/gf1/gf1.h"
#include "host/core/pictures/png.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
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

// The UltraSound on its own: `voices` of its 25 play looped samples at different pitches and
// pans, one of them ramping its volume up and down all the time, while the machine paces its
// output every millisecond as the show's run does.
void BM_Gf1Voices(benchmark::State& state) {
    const uint8_t voices = uint8_t(state.range(0));
    pc::testing::MachineFixture f;
    pc::MachineScope scope(f.machine());
    const uint16_t base = pc::DEFAULT_GUS_PORT;
    const auto write = [base](uint8_t reg, uint16_t value) {
        pc::out8(uint16_t(base + 0x103), reg);
        pc::out16(uint16_t(base + 0x104), value);
    };
    write(0x44, 0);
    write(0x43, 0);
    for (uint32_t a = 0; a < 0x4000; ++a) pc::out8(uint16_t(base + 0x107), uint8_t(a * 7 ^ a >> 5));
    write(0x4C, 0x0300);  // running, output on
    write(0x0E, 0xD800);  // 25 voices
    pc::out8(base, 0x01);
    for (uint8_t v = 0; v < voices; ++v) {
        pc::out8(uint16_t(base + 0x102), v);
        write(0x0A, 0);  // from 0, loop 0 to 3FFFh
        write(0x02, 0);
        write(0x04, 0x3FFF >> 7);
        write(0x05, (0x3FFF & 0x7F) << 9);
        write(0x01, uint16_t(600 + 97 * v));
        write(0x09, 0xE000);
        write(0x0C, uint16_t((v % 16) << 8));
        write(0x00, 0x0800);  // looping
    }
    uint16_t ramp = 0;
    for (auto _ : state)
        for (int ms = 0; ms < 1000; ++ms) {
            // Every 20 ms a volume slide on voice 0, as a player's tick gives one.
            if (ms % 20 == 0) {
                pc::out8(uint16_t(base + 0x102), 0);
                write(0x06, 0x3F00);
                write(0x07, 0x4000);
                write(0x08, 0xE000);
                write(0x0D, uint16_t((ramp++ % 2 ? 0x40 : 0x00) << 8));
            }
            f.machine().advance(pc::PS_PER_MS);
        }
    state.counters["virtual_s_per_host_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// A fixed count of virtual seconds: the fixture keeps all the sound it hears.
BENCHMARK(BM_Gf1Voices)
    ->Arg(0)
    ->Arg(4)
    ->Arg(8)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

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
