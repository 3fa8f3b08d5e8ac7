// GusPlayer's entries on the program's one state block, their table, and the dispatch entry.
#include "ultrasound/gus_entries.h"

#include "platform/program/pc.h"
#include "ultrasound/gus_card.h"
#include "ultrasound/gus_player.h"

namespace ultrasound {

// Lets a host drive the UltraSound player either by direct calls, through a table of function
// pointers, or by a numbered call block. Every route ends in the same functions, which work on
// this one global, so a second song cannot be held beside the first. The order is init, load,
// start, then stop and release; init supplies the port and DMA channel that the card operations
// use. Release returns the DOS memory and clears the song, but keeps the card settings and
// volumes.
GusPlayer gus_player;

namespace {

// Segment 0 means nothing is held. Zeroing the caller's variable after the free makes a second
// release skip it instead of freeing the same block twice.
void give_back(uint16_t& segment) {
    if (segment == 0) return;
    pc::dos_free(segment);
    segment = 0;
}

// What a loaded module and its playback leave in the song state; the settings, the volumes,
// the tempo and the shared clock's counters stay.
void clear_song_state(GusPlayer& p) {
    GusSong& s = p.song;
    s.song_end = 0;
    s.tempo_accumulator = 0;
    s.tempo_increment = 0;
    s.speed = 0;
    s.tick_countdown = 0;
    s.row = 0;
    s.order_position = 0;
    s.break_row = 0;
    s.channel_count = 4;
    s.song_length = 0;
    s.restart_order = 0;
    p.handler.stage_counter = 0;
    p.handler.pit_chain_counter = GUS_PIT_CHAIN_INTERVAL;
    p.patterns = GusPatterns{};
    for (GusSample& sample : p.samples) sample = GusSample{};
    for (GusChannel& ch : p.channels) ch = GusChannel{};
    for (uint16_t& f : p.frequency_table) f = 0;
    p.upload_address = 0;
}

// The launcher's table wants a start that returns a result, while player_start returns nothing;
// this adapter always reports true.
bool start_reporting_success() {
    player_start();
    return true;
}

}  // namespace

// With the wrong guard it returns before config is read, leaving the state untouched.
void player_init(uint16_t guard, const launcher::SoundConfig* config) {
    if (guard != launcher::PLAYER_INIT_GUARD) return;
    GusPlayer& p = gus_player;
    p.card.port_base = config->port_base;
    p.card.codec_port = uint16_t(config->port_base + GUS_CODEC_OFFSET);
    p.card.dma_channel = config->dma_channel & 7;
    p.settings.timer_source = config->timer_source & 1;
    p.settings.start_order = config->start_order & 0x7F;
    // Kept in the song, not the settings, so clear_song_state sets it back to 0 on release; the
    // output flags beside it survive.
    p.song.restart_order = config->restart_order;
    p.song.output_flags = config->output_flags & OUTPUT_FLAGS_MASK;
    player_set_volumes(config->master_volume, config->music_volume, config->extra_volume);
}

bool player_load(const char* file_name) {
    return gus_load(gus_player, file_name);
}

void player_start() {
    GusPlayer& p = gus_player;
    // Interrupts stay off until the song state and all voice pans are set, so no interrupt handler
    // sees them half done. The timer is installed last.
    pc::cli();
    gus_song_start(p);
    for (uint8_t voice = 0; voice < GUS_ACTIVE_VOICES; ++voice) {
        gus_select_voice(p.card, voice);
        gus_set_pan(p.card, pan_table[voice]);
    }
    gus_output(p.card, true);
    pc::sti();
    gus_install_timer(p);
}

void player_stop() {
    gus_install_timer(gus_player);
    gus_silence_all(gus_player.card);
}

void player_release() {
    GusPlayer& p = gus_player;
    gus_reset(p.card);
    give_back(p.memory.column_store_segment);
    give_back(p.memory.scratch_segment);
    give_back(p.memory.upload_segment);
    clear_song_state(p);
}

PlayerPosition player_get_position() {
    const GusSong& s = gus_player.song;
    // order_position runs one ahead of the pattern being played: 1 reports 0, and the cleared
    // state's 0 reports 255.
    return PlayerPosition{uint8_t(s.order_position - 1), uint8_t(s.row)};
}

PlayerVolumes player_get_volumes() {
    const GusSettings& s = gus_player.settings;
    return PlayerVolumes{s.master_volume, s.music_volume, s.extra_volume};
}

void player_set_volumes(uint8_t master, uint8_t music, uint8_t extra) {
    GusPlayer& p = gus_player;
    p.settings.master_volume = master;
    p.settings.music_volume = music;
    p.settings.extra_volume = extra;
    // Adding 1 lets a full master pass the volume unchanged: master 255 and music 64 give 256 * 64
    // >> 8 = 64, master 127 gives 32. The largest result is 255, so the cast loses nothing.
    p.song.music_scale = uint8_t(((master + 1) * music) >> 8);
    p.settings.extra_scale = uint8_t(((master + 1) * extra) >> 8);
}

void player_set_restart(uint8_t order_position) {
    gus_player.song.restart_order = order_position;
}

void player_set_position(uint8_t order_position) {
    GusPlayer& p = gus_player;
    // Only the low byte is replaced, with a position from 0 to 127; 130 becomes 2.
    p.song.order_position = uint16_t((p.song.order_position & 0xFF00) | (order_position & 0x7F));
    // One past the last row, so no row of the current pattern is left to read.
    p.song.row = ROWS_PER_PATTERN;
    for (GusChannel& ch : p.channels) {
        ch.volume = 0;
        ch.trigger = TRIGGER_NONE;
    }
}

uint8_t player_get_flags() {
    return gus_player.song.output_flags;
}

uint8_t player_set_flags(uint8_t flags) {
    gus_player.song.output_flags = flags & OUTPUT_FLAGS_MASK;
    return gus_player.song.output_flags;
}

void player_silence() {
    gus_silence_all(gus_player.card);
}

void player_reset_card() {
    gus_reset(gus_player.card);
}

const GusEntryTable& gus_entries() {
    // Filled by position, so the order must match GusEntryTable's fields.
    static const GusEntryTable table = {
        player_init,        player_load,         player_start,       player_stop,
        player_release,     player_get_position, player_get_volumes, player_set_volumes,
        player_set_restart, player_set_position, player_get_flags,   player_set_flags,
        player_silence,     player_reset_card,
    };
    return table;
}

const launcher::PlayerEntryTable& gus_player_entries() {
    static const launcher::PlayerEntryTable table = {
        player_init, player_load, start_reporting_success, player_stop, player_release,
    };
    return table;
}

// Returns 0 when the call was carried out, 1 for a failed load or an unknown function number.
// Values read back go into call.result, which other functions leave alone.
uint8_t player_dispatch(PlayerCall& call) {
    const GusEntryTable& e = gus_entries();
    switch (call.function) {
        case 1:
            e.player_init(call.guard, call.config);
            return 0;
        case 2:
            return e.player_load(call.file_name) ? 0 : 1;
        case 3:
            e.player_start();
            return 0;
        case 4:
            e.player_stop();
            return 0;
        case 5:
            e.player_release();
            return 0;
        case 6: {
            const PlayerPosition pos = e.player_get_position();
            call.result[0] = pos.order_position;
            call.result[1] = pos.row;
            return 0;
        }
        case 7: {
            const PlayerVolumes v = e.player_get_volumes();
            call.result[0] = v.master;
            call.result[1] = v.music;
            call.result[2] = v.extra;
            return 0;
        }
        case 8:
            e.player_set_volumes(call.arg[0], call.arg[1], call.arg[2]);
            return 0;
        case 9:
            e.player_set_restart(call.arg[0]);
            return 0;
        case 10:
            e.player_set_position(call.arg[0]);
            return 0;
        case 11:
            call.result[0] = e.player_get_flags();
            return 0;
        case 12:
            call.result[0] = e.player_set_flags(call.arg[0]);
            return 0;
        case 13:
            e.player_silence();
            return 0;
        case 14:
            e.player_reset_card();
            return 0;
        default:
            return 1;
    }
}

}  // namespace ultrasound
