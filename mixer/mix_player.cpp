/*
 * Takes the player through its life: settings, loading, starting, stopping and giving memory back,
 * all on the shared records mix_player and mix_playback. Loading reserves the output block through
 * a callback, and starting refuses to go on without it. Once started, the timer interrupt does the
 * work, so the entries here only prepare or undo what it uses.
 */
#include "mixer/mix_player.h"

#include "mixer/mix_output.h"
#include "mixer/mix_timing.h"
#include "mixer/player_state.h"
#include "mixer/sb_output.h"
#include "mixer/software_mixer.h"
#include "mixer/loader.h"
#include "mixer/playback.h"
#include "mixer/sequencer.h"
#include "mixer/tempo.h"
#include "platform/program/pc.h"

namespace mixer {

namespace {

// These chunks are mixed before the card runs; the first timer tick in PLAYER_PRIMED adds one more
// and then starts it.
constexpr uint8_t PREPARATORY_TICKS = 3;
constexpr uint16_t PARAGRAPH_BYTES = 16;

// Called by the loader once the file is open, before its own blocks.
bool reserve_output_block() {
    MixPlayer& m = mix_player;
    // DOS counts memory in paragraphs, hence the division. The segment is overwritten here, so a
    // block still held must go back through player_release before another load.
    const pc::DosResult block = pc::dos_allocate(uint16_t(OUTPUT_BLOCK_BYTES / PARAGRAPH_BYTES));
    if (!block.ok) return false;
    m.output_block_segment = uint16_t(block.value);
    const BlockLayout layout = block_layout(pc::physical_address(m.output_block_segment, 0));
    m.mix_region = layout.mix_region;
    m.volume_table = layout.volume_table;
    return true;
}

}  // namespace

void player_init(uint16_t guard, const launcher::SoundConfig* config) {
    if (guard != launcher::PLAYER_INIT_GUARD) return;
    MixPlayer& m = mix_player;
    m.port_base = config->port_base;
    m.ports = card_ports(config->port_base);
    // The masks keep the settings in range: an irq_number of 17h becomes 7.
    m.dma_channel = config->dma_channel & 0x07;
    m.irq_number = config->irq_number & 0x0F;
    m.mix_rate = config->mix_rate;
    m.stereo = config->card_type & 1;
    m.timer_source = config->timer_source & 1;
    m.start_order = config->start_order & 0x7F;
    mixer::mix_playback.module.restart_order = config->restart_order;
    m.output_flags = config->output_flags & 0x03;
    player_set_volumes(config->master_volume, config->music_volume, config->extra_volume);
}

bool player_load(const char* file_name) {
    return mixer::load_module(mixer::mix_playback.module, file_name, reserve_output_block);
}

bool player_start() {
    MixPlayer& m = mix_player;
    mixer::Playback& p = mixer::mix_playback;
    // While idle, the timer routine runs no ticks, so the preparatory ticks below have the
    // sequencer and the buffer to themselves even after the interrupts are installed.
    p.player_state = mixer::PLAYER_IDLE;
    // Without a module and its output buffer there is nothing to play: fail before the card,
    // the timer or any vector is touched.
    if (!p.module.loaded || m.output_block_segment == 0) return false;
    // The reset also finds the DSP version, which the step numerator and the output rate depend
    // on.
    if (!dsp_reset()) return false;
    build_volume_table(reinterpret_cast<int8_t*>(pc::physical(m.volume_table)));
    install_interrupts();

    const bool stereo = m.stereo != 0;
    m.time_constant = time_constant_for(m.mix_rate, stereo);
    // The notes are tuned to what the card plays, which the time constant rounds.
    m.step_numerator = card_step_numerator(m.mix_rate, stereo, m.dsp_major_version);
    m.geometry = output_geometry(m.mix_rate, stereo);
    m.write_offset = 0;
    mixer::set_tempo(p, module::TEMPO_START_BPM);
    p.tempo_accumulator = 0;
    mixer::song_start(p, m.start_order);
    for (uint8_t i = 0; i < PREPARATORY_TICKS; ++i) {
        mixer::sequencer_tick(p);
        mix_output();
    }
    set_output_rate();
    program_dma();
    // This comes last: from here on the next tick may start the card, which needs its rate and DMA
    // channel set.
    p.player_state = mixer::PLAYER_PRIMED;
    return true;
}

void player_stop() {
    // Going idle first keeps timer interrupts that still arrive from mixing while the card is
    // reset.
    mixer::mix_playback.player_state = mixer::PLAYER_IDLE;
    dsp_reset();
    if (mix_player.interrupts_installed) install_interrupts();
    mix_player.pit_chain_counter = PIT_CHAIN_INTERVAL;
}

void player_release() {
    MixPlayer& m = mix_player;
    mixer::release_module(mixer::mix_playback.module);
    // Call this after player_stop, since a running player still mixes into this block and the card
    // reads from it. The zeroed segment makes a second call harmless and player_start fail.
    if (m.output_block_segment != 0) {
        pc::dos_free(m.output_block_segment);
        m.output_block_segment = 0;
        m.mix_region = 0;
        m.volume_table = 0;
    }
}

PlayerPosition player_get_position() {
    const mixer::SongState& song = mixer::mix_playback.song;
    return PlayerPosition{song.row, song.song_position};
}

void player_set_volumes(uint8_t master, uint8_t music, uint8_t extra) {
    // A change is heard from the next mixed chunk on; what is already in the buffer keeps its old
    // loudness.
    mix_player.music_scale = combined_scale(music, master);
    mix_player.extra_scale = combined_scale(extra, master);
}

bool player_reset_card() {
    return dsp_reset();
}

const MixPlayerEntryTable& mix_player_entries() {
    // The inner braces fill the base PlayerEntryTable; the order has to match the declared
    // members.
    static const MixPlayerEntryTable table = {
        {player_init, player_load, player_start, player_stop, player_release},
        player_get_position,
        player_set_volumes,
        player_silence,
        player_reset_card,
    };
    return table;
}

}  // namespace mixer
