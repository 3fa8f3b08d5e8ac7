#include "tests/fuzz/module_runs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "mixer/software_mixer.h"
#include "mixer/loader.h"
#include "mixer/playback.h"
#include "mixer/sequencer.h"
#include "platform/program/pc.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/machine/machine.h"
#include "platform/machine/port_bus.h"
#include "ultrasound/gus_player.h"

namespace fuzzing {

namespace {

namespace fs = std::filesystem;

constexpr const char* MODULE_NAME = "fuzz.mod";
// Larger inputs only make each run slower: a module's samples are at most 31 x 128 KiB, but
// the loaders' decisions are all made in the first few kilobytes and the pattern data.
constexpr size_t LARGEST_INPUT = 64 * 1024;
// Far more than the longest file takes to load and play (about two virtual seconds).
constexpr pc::VirtualTime LONGEST_RUN = 30 * pc::PS_PER_SECOND;
struct OutOfTime {};
// Ticks the mixing player plays after a successful load: a few dozen rows at speed 6, and a
// short stretch of output each, which is enough for every loop to come round.
constexpr int TICKS_PLAYED = 200;
// Timer interrupts the UltraSound player runs: about a second of song.
constexpr int INTERRUPTS_PLAYED = 1024;

// The input of the run under way, for the program entry (which takes no arguments).
std::vector<uint8_t> input;
bool loaded = false;
bool digesting = false;
uint64_t digest = 0;

void digest_bytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) digest = (digest ^ bytes[i]) * 0x100000001B3ull;
}

void digest_value(uint64_t value) {
    digest_bytes(reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

// A program owns all free memory when it starts; like the launcher, it gives back what it
// does not need before a player reserves the module's blocks.
void give_back_free_memory() {
    pc::dos_resize(pc::dos_get_psp(), 256);
}

// One drive for the whole process, in memory where the system has a memory file system:
// making and deleting a folder for every input cost the kernel more than the run itself.
const fs::path& shared_drive() {
    // Never destroyed, so that the exit hook that removes it still has its name.
    static const fs::path* drive = [] {
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                         : fs::temp_directory_path();
        std::string pattern = (base / "fuzz-drive-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the fuzz drive");
        auto* made = new fs::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(shared_drive(), ignored);
        });
        return made;
    }();
    return *drive;
}

// A machine at power-on for each input. Its memory and the card's sample memory come zeroed,
// fresh from the allocator or (in the fuzz targets, see keep_freed_blocks) kept and cleared.
bool run_on_fresh_machine(const uint8_t* data, size_t size, void (*entry)()) {
    if (size > LARGEST_INPUT) return false;
    input.assign(data, data + size);
    loaded = false;
    digest = 0xCBF29CE484222325ull;
    const fs::path& drive = shared_drive();
    {
        std::ofstream out(drive / MODULE_NAME, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    pc::MachineSettings settings;
    settings.drive = drive;
    settings.real_time = false;
    pc::Machine machine(settings);
    pc::MachineScope scope(machine);
    // No input may take the run past this: a load or an upload that goes on and on is a
    // finding of its own kind (a hang), not a slower run.
    machine.add_timer([] { throw OutOfTime{}; }).arm_at(LONGEST_RUN);
    try {
        machine.run_program("program", "", entry);
    } catch (const OutOfTime&) {
        std::fprintf(stderr, "fuzz: the run took more than %.0f virtual seconds\n",
                     pc::to_seconds(LONGEST_RUN));
        std::abort();
    }
    if (digesting) {
        digest_value(machine.now());
        digest_value(machine.interrupts_taken());
        digest_bytes(machine.memory(), pc::MEMORY_SIZE);
        if (const pc::Gf1* card = machine.gf1()) digest_bytes(card->dram(), pc::Gf1::DRAM_BYTES);
    }
    return loaded;
}

void mixing_player_run() {
    mixer::Playback& p = mixer::mix_playback;
    p = mixer::Playback{};
    give_back_free_memory();
    loaded = mixer::load_module(p.module, MODULE_NAME);
    if (!loaded) {
        mixer::release_module(p.module);
        return;
    }
    std::vector<int8_t> volume_table(mixer::VOLUME_TABLE_BYTES);
    mixer::build_volume_table(volume_table.data());
    const mixer::MixSources sources{p.voices,
                                    p.channels,
                                    p.module.channel_count,
                                    volume_table.data(),
                                    255,
                                    mixer::step_numerator_for(22000)};
    const uint16_t chunk = uint16_t(mixer::output_geometry(22000, true).ticks_chunk / 4 & ~3u);
    std::vector<uint8_t> out(chunk);
    p.player_state = mixer::PLAYER_RUNNING;
    mixer::song_start(p, uint8_t(input.size() % 128));
    for (int t = 0; t < TICKS_PLAYED && p.player_state == mixer::PLAYER_RUNNING; ++t) {
        mixer::sequencer_tick(p);
        // Mono and stereo take turns, so both layouts meet every kind of voice.
        if (t % 2 == 0)
            mixer::mix_stereo(sources, out.data(), chunk);
        else
            mixer::mix_mono(sources, out.data(), chunk / 2);
        if (digesting) digest_bytes(out.data(), out.size());
    }
    mixer::release_module(p.module);
}

void ultrasound_player_run() {
    ultrasound::GusPlayer& p = ultrasound::gus_player;
    p = ultrasound::GusPlayer{};
    give_back_free_memory();
    p.card.port_base = pc::DEFAULT_GUS_PORT;
    p.card.codec_port = uint16_t(pc::DEFAULT_GUS_PORT + 0x10C);
    // Odd inputs upload by DMA on channel 1, even ones through the ports (channel 0).
    p.card.dma_channel = uint8_t(input.size() % 2);
    ultrasound::gus_reset(p.card);
    loaded = ultrasound::gus_load(p, MODULE_NAME);
    if (!loaded) return;
    p.settings.start_order = uint8_t(input.size() % 128);
    ultrasound::gus_song_start(p);
    for (int i = 0; i < INTERRUPTS_PLAYED; ++i) ultrasound::gus_timer_work(p);
}

}  // namespace

void digest_runs() {
    digesting = true;
}

uint64_t last_run_digest() {
    return digest;
}

void keep_freed_blocks() {
    pc::keep_freed_blocks();
}

bool play_with_mixing_player(const uint8_t* data, size_t size) {
    return run_on_fresh_machine(data, size, mixing_player_run);
}

bool play_with_ultrasound_player(const uint8_t* data, size_t size) {
    return run_on_fresh_machine(data, size, ultrasound_player_run);
}

}  // namespace fuzzing
