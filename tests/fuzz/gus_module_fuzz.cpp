// The UltraSound player's loader (with its upload into the emulated card), its sequencer and
// the timer's two stages that write the card's voices, on arbitrary module files.
#include <cstddef>
#include <cstdint>

#include "platform/gf1.h"
#include "tests/fuzz/fuzz_run.h"
#include "ultrasound/gus_player.h"

namespace {

// The timer interrupts played after a successful load: about two seconds of song.
constexpr int INTERRUPTS_PLAYED = 2048;

void load_and_play() {
    ultrasound::GusPlayer& p = ultrasound::gus_player;
    p = ultrasound::GusPlayer{};
    p.card.port_base = pc::DEFAULT_GUS_PORT;
    p.card.codec_port = uint16_t(pc::DEFAULT_GUS_PORT + 0x10C);
    // Odd inputs upload by DMA on channel 1, even ones through the ports (channel 0).
    p.card.dma_channel = uint8_t(fuzzing::input.size() % 2);
    ultrasound::gus_reset(p.card);
    if (!ultrasound::gus_load(p, fuzzing::MODULE_NAME)) return;
    p.settings.start_order = uint8_t(fuzzing::input.size() % 128);
    ultrasound::gus_song_start(p);
    for (int i = 0; i < INTERRUPTS_PLAYED; ++i) ultrasound::gus_timer_work(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::run_on_fresh_machine(data, size, load_and_play);
    return 0;
}
