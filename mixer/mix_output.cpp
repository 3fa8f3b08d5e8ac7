/*
 * Mixes the next stretch of sound from the voices in mix_playback into the circular buffer that
 * the card reads by DMA. The sequencer's tick has to come before each call, because the voices it
 * leaves are what gets mixed. write_offset carries the place to go on from one call to the next.
 */
#include "mixer/mix_output.h"

#include <cstring>

#include "mixer/player_state.h"
#include "mixer/sb_output.h"
#include "mixer/software_mixer.h"
#include "mixer/playback.h"
#include "platform/program/pc.h"

namespace mixer {

void mix_output() {
    MixPlayer& m = mix_player;
    mixer::Playback& p = mixer::mix_playback;
    const bool stereo = m.stereo != 0;
    // The voices lose their data but mixing goes on, so silence replaces old sound that the
    // circling card would otherwise repeat.
    if (p.player_state == mixer::PLAYER_ENDED || p.player_state == mixer::PLAYER_HELD)
        for (mixer::MixVoice& v : p.voices) v.data = nullptr;

    uint16_t amount;
    // Until the card runs its DMA position stands still and cannot tell how much to mix.
    if (p.player_state == mixer::PLAYER_IDLE || p.player_state == mixer::PLAYER_PRIMED)
        amount = whole_groups(m.geometry.ticks_chunk, stereo);
    else
        amount = top_up_amount(m.geometry, dma_read_offset(), m.write_offset, stereo);
    if (amount == 0) return;

    uint8_t* region = pc::physical(m.mix_region);
    const MixSources sources{p.voices,
                             p.channels,
                             p.module.channel_count,
                             reinterpret_cast<const int8_t*>(pc::physical(m.volume_table)),
                             m.music_scale,
                             m.step_numerator};
    if (stereo)
        mix_stereo(sources, region + m.write_offset, amount);
    else
        mix_mono(sources, region + m.write_offset, amount);

    // What ran past the circular buffer into the overrun room belongs at its start.
    const uint32_t write_end = uint32_t(m.write_offset) + amount;
    const uint32_t length = m.geometry.dma_buffer_length;
    // With length 4,096, offset 4,000 and amount 200, write_end is 4,200: 104 bytes move and the
    // offset becomes 104. Ending exactly at length moves nothing and gives 0.
    if (write_end >= length) {
        std::memmove(region, region + length, write_end - length);
        m.write_offset = uint16_t(write_end - length);
    } else {
        m.write_offset = uint16_t(write_end);
    }

    if (p.player_state == mixer::PLAYER_PRIMED) {
        p.player_state = mixer::PLAYER_RUNNING;
        start_output();
    }
}

}  // namespace mixer
