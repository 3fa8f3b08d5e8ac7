// Both players' sequencers on one table of cases: a few rows of channel 0 go in, the pitch
// (as a period), the volume and whether the voice sounds come out after every tick. Where the
// two players are meant to differ, the row says so and gives the UltraSound player's ticks.
//
// Every case runs at speed 3 (an F03 on channel 1 of the first row) with sample 1 (2,000 bytes
// looped, volume 48) unless it says otherwise. The ticks are counted from the first row: the
// mixing player reads it on its sixth call, the UltraSound player on its first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mixer/sequencer.h"
#include "mixer/testing/direct_module.h"
#include "module/effects.h"
#include "module/testing/module_builder.h"
#include "ultrasound/gus_player.h"

namespace {

using module::testing::FileCell;
using module::testing::ModuleSpec;

// What channel 0 shows after one tick. In the UltraSound runs `period` carries the card's
// frequency value, so such a tick can be compared only with expected ones that have been through
// as_frequencies.
struct Tick {
    uint16_t period;  // 0: the voice does not advance (the UltraSound's note cut)
    uint8_t volume;
    bool sounding = true;
    bool operator==(const Tick& o) const {
        return period == o.period && volume == o.volume && sounding == o.sounding;
    }
};

std::ostream& operator<<(std::ostream& out, const Tick& t) {
    return out << "{" << t.period << ", " << int(t.volume) << (t.sounding ? "" : ", silent")
               << "}";
}

// One row of the table. The length of `ticks` sets how many ticks both players run, so a case
// shows a later row only by listing enough of them: at three ticks a row, row 1 starts at
// ticks[3].
struct Case {
    const char* what;
    std::vector<FileCell> rows;  // channel 0, row 0 on
    std::vector<Tick> ticks;     // both players, or the mixing player where they differ
    // Where the players are meant to differ: why, and the UltraSound player's ticks.
    const char* differs = nullptr;
    std::vector<Tick> gus_ticks = {};
    // A four-bit signed value as module files hold it, so 15 stands for -1. It comes last, so a
    // case that sets it has to spell out the two fields before it.
    uint8_t finetune = 0;
};

constexpr uint8_t SPEED = 3;

// Puts the case's rows into channel 0 of pattern 0. The speed command sits in channel 1, which
// leaves the effect column of channel 0 free for the effect under test.
ModuleSpec module_of(const Case& c) {
    ModuleSpec spec;
    module::testing::SampleSpec& s = spec.sample(1, 1000, 48);
    s.finetune = c.finetune;
    s.loop_start_words = 0;
    s.loop_length_words = 1000;
    for (size_t row = 0; row < c.rows.size(); ++row) spec.cell(0, uint8_t(row), 0) = c.rows[row];
    spec.cell(0, 0, 1) = FileCell{0, 0, module::effect::SET_SPEED, SPEED};
    return spec;
}

// Plays the case on the mixing player and notes channel 0 after each tick. The sequencer runs
// without the mixer, so only the sequencer's own changes to a voice's data, position or end can
// turn it silent.
std::vector<Tick> mixing_player_ticks(const Case& c, size_t count) {
    mixer::Playback p;
    mixer::testing::DirectModule direct;
    direct.build(module_of(c), p);
    mixer::song_start(p, 0);
    p.player_state = mixer::PLAYER_RUNNING;
    for (int i = 0; i < 5; ++i) mixer::sequencer_tick(p);  // the ticks before the first row
    std::vector<Tick> out;
    for (size_t i = 0; i < count; ++i) {
        mixer::sequencer_tick(p);
        const mixer::MixVoice& v = p.voices[0];
        out.push_back(Tick{v.pitch, p.channels[0].output_volume,
                           v.data != nullptr && v.position < v.end});
    }
    return out;
}

// The UltraSound player's record filled as its loader fills it (cells as the file has them,
// one column per pattern channel), without a card: the sequencer never touches one.
struct GusModule {
    // The player keeps a plain pointer into this store, so the GusModule has to outlive the last
    // sequencer tick.
    std::vector<uint8_t> column_store;
    void build(const ModuleSpec& spec, ultrasound::GusPlayer& p) {
        const std::vector<uint8_t> file = spec.file_bytes();
        const uint16_t patterns = spec.pattern_count();
        column_store.assign(size_t(patterns) * spec.channel_count * module::COLUMN_BYTES, 0);
        for (uint16_t pattern = 0; pattern < patterns; ++pattern) {
            for (uint8_t c = 0; c < spec.channel_count; ++c) {
                const size_t column = size_t(pattern) * spec.channel_count + c;
                for (uint32_t row = 0; row < module::ROWS_PER_PATTERN; ++row) {
                    // The file stores a pattern row by row with the channels side by side, while a
                    // column holds one channel's rows in sequence. With four channels and 64 rows,
                    // channel 1 of row 2 in pattern 1 is cell (64 + 2) * 4 + 1 = 265 from the
                    // start of the pattern data.
                    const size_t from = module::PATTERN_DATA_OFFSET +
                                        ((size_t(pattern) * module::ROWS_PER_PATTERN + row) *
                                             spec.channel_count +
                                         c) * module::CELL_BYTES;
                    std::memcpy(&column_store[column * module::COLUMN_BYTES + row * 4],
                                &file[from], 4);
                }
                // Each order position that names this pattern gets the same column, so a pattern
                // played several times is stored once. The column number is cut to eight bits, so
                // patterns times channels may not exceed 256.
                for (uint32_t j = 0; j < module::ORDER_COUNT; ++j)
                    if (spec.order[j] == pattern) p.patterns.column_map[c][j] = uint8_t(column);
            }
        }
        p.patterns.column_store = column_store.data();
        p.patterns.column_count = uint16_t(size_t(patterns) * spec.channel_count);
        std::copy(spec.order.begin(), spec.order.end(), p.patterns.order_list);
        p.song.channel_count = spec.channel_count;
        p.song.song_length = spec.song_length;
        p.song.restart_order = spec.restart;
        for (uint8_t i = 1; i <= module::SAMPLE_COUNT; ++i) {
            const module::testing::SampleSpec& s = spec.samples[i];
            ultrasound::GusSample& g = p.samples[i];
            g.address = uint32_t(i) * 0x10000;
            // Lengths change from words to bytes, 1,000 becoming 2,000, and a sample of fewer than
            // two words counts as empty. The result has 16 bits, so 32,767 words is the longest
            // that fits.
            g.length = s.length_words < 2 ? 0 : uint16_t(s.length_words * 2);
            g.volume = std::min<uint16_t>(s.volume, module::VOLUME_MAX);
            g.finetune = s.finetune;
            g.loop_start = uint16_t(s.loop_start_words * 2);
            g.loop_length = uint16_t(s.loop_length_words * 2);
        }
    }
};

// Pitch is compared as the card gets it: the UltraSound's frequency value of the expected
// period.
std::vector<Tick> ultrasound_ticks(const Case& c, size_t count, const ultrasound::GusPlayer*& out_p,
                                   ultrasound::GusPlayer& p) {
    GusModule m;
    m.build(module_of(c), p);
    ultrasound::gus_song_start(p);
    out_p = &p;
    std::vector<Tick> out;
    for (size_t i = 0; i < count; ++i) {
        ultrasound::gus_sequencer_tick(p);
        const ultrasound::GusChannel& ch = p.channels[0];
        // A frequency of 0 is the only sign of silence here: a cut note keeps its volume, so the
        // volume cannot tell.
        out.push_back(Tick{ch.frequency, uint8_t(ch.volume), ch.frequency != 0});
        // No timer stage runs in this test, so without this a trigger or sample offset set on one
        // tick could still be there on the next.
        for (ultrasound::GusChannel& each : p.channels) {
            each.trigger = ultrasound::TRIGGER_NONE;  // as the timer's stages leave them
            each.start_offset = 0;
        }
    }
    return out;
}

// Only the period is converted; volume and sounding pass through. The note cut expects period 0,
// which has to come out as frequency 0, the value a stopped voice shows.
std::vector<Tick> as_frequencies(const ultrasound::GusPlayer& p, std::vector<Tick> ticks) {
    for (Tick& t : ticks) t.period = ultrasound::frequency_for(p, t.period);
    return ticks;
}

using namespace module::effect;
namespace e = module::extended;

// Builds the parameter byte of an extended effect: the command in the high four bits, its argument
// in the low four, so E(9, 3) is 0x93. `y` has to stay below 16 or it runs into the command.
constexpr uint8_t E(uint8_t command, uint8_t y) {
    return uint8_t(command << 4 | y);
}

const FileCell C2{428, 1, ARPEGGIO, 0};  // C-2 on sample 1, no effect

// Slides leave a row's first tick alone, while the fine commands act on it. So tone portamento
// 0x20 still shows 428 on tick 3, counted from 0, and then takes off 32 twice, giving 396 and 364,
// on its way to 320. Arpeggio 0x37 plays the note, then 3 and 7 semitones above it. A period
// between two notes goes to the nearer: 415 is 11 from 404 and 13 from 428, so 404 wins. On the
// mixing player a pattern delay of 1 doubles the row to six ticks, so row 1 first shows at tick 6.
const Case CASES[] = {
    {"a note", {C2}, {{428, 48}, {428, 48}, {428, 48}}},
    {"a period above the table is its first note", {{900, 1, ARPEGGIO, 0}}, {{856, 48}, {856, 48}}},
    {"a period between two notes, nearer the lower one", {{415, 1, ARPEGGIO, 0}},
     {{404, 48}, {404, 48}}},
    {"a period between two notes, nearer the higher one", {{420, 1, ARPEGGIO, 0}},
     {{428, 48}, {428, 48}}},
    {"finetune -1", {C2}, {{431, 48}, {431, 48}}, nullptr, {}, 15},
    {"portamento up", {{428, 1, PORTAMENTO_UP, 0x10}}, {{428, 48}, {412, 48}, {396, 48}}},
    {"portamento down", {{428, 1, PORTAMENTO_DOWN, 0x10}}, {{428, 48}, {444, 48}, {460, 48}}},
    {"fine portamento up on its row", {{428, 1, EXTENDED, E(e::FINE_PORTAMENTO_UP, 2)}},
     {{426, 48}, {426, 48}, {426, 48}}},
    {"tone portamento",
     {C2, {320, 0, TONE_PORTAMENTO, 0x20}},
     {{428, 48}, {428, 48}, {428, 48}, {428, 48}, {396, 48}, {364, 48}}},
    {"arpeggio", {{428, 1, ARPEGGIO, 0x37}}, {{428, 48}, {360, 48}, {285, 48}}},
    {"vibrato",
     {{428, 1, VIBRATO, 0x48}},
     {{428, 48}, {428, 48}, {434, 48}},
     "the UltraSound moves the vibrato's phase before using it, lowers the period in the first "
     "half and has a sine of its own",
     {{428, 48}, {422, 48}, {417, 48}}},
    {"the pitch after a vibrato on a row with C",
     {{428, 1, VIBRATO, 0x48}, {0, 0, SET_VOLUME, 0x20}},
     {{428, 48}, {428, 48}, {434, 48}, {434, 32}, {434, 32}, {434, 32}},
     "the mixing player keeps the last pitch on rows with C, 8, 9, B, D or F; the UltraSound "
     "goes back to the note on every row whose effect is 7 or above",
     {{428, 48}, {422, 48}, {417, 48}, {428, 32}, {428, 32}, {428, 32}}},
    {"the pitch after a vibrato on an empty row",
     {{428, 1, VIBRATO, 0x48}, {0, 0, ARPEGGIO, 0}},
     {{428, 48}, {428, 48}, {434, 48}, {428, 48}, {428, 48}, {428, 48}},
     "the UltraSound keeps the last pitch on rows with effects 0 to 6, the empty one too",
     {{428, 48}, {422, 48}, {417, 48}, {417, 48}, {417, 48}, {417, 48}}},
    {"tremolo",
     {{428, 1, TREMOLO, 0x48}},
     {{428, 48}, {428, 48}, {428, 36}},
     "the UltraSound has no tremolo",
     {{428, 48}, {428, 48}, {428, 48}}},
    {"set volume", {{428, 1, SET_VOLUME, 0x20}}, {{428, 32}, {428, 32}}},
    {"set volume above 64", {{428, 1, SET_VOLUME, 0x50}}, {{428, 64}, {428, 64}}},
    {"volume slide down", {{428, 1, VOLUME_SLIDE, 0x04}}, {{428, 48}, {428, 44}, {428, 40}}},
    {"volume slide up wins over down", {{428, 1, VOLUME_SLIDE, 0x24}},
     {{428, 48}, {428, 50}, {428, 52}}},
    {"tone portamento and volume slide with both halves",
     {C2, {0, 0, TONE_PORTAMENTO_VOLUME_SLIDE, 0x21}},
     {{428, 48}, {428, 48}, {428, 48}, {428, 48}, {428, 50}, {428, 52}},
     "the UltraSound slides the volume of 5xy and 6xy by x - y",
     {{428, 48}, {428, 48}, {428, 48}, {428, 48}, {428, 49}, {428, 50}}},
    {"fine volume down", {{428, 1, EXTENDED, E(e::FINE_VOLUME_DOWN, 4)}},
     {{428, 44}, {428, 44}, {428, 44}}},
    {"note cut",
     {{428, 1, EXTENDED, E(e::NOTE_CUT, 1)}},
     {{428, 48}, {428, 0}, {428, 0}},
     "the UltraSound cuts a note by stopping the voice (frequency 0), its volume kept",
     {{428, 48}, {0, 48, false}, {0, 48, false}}},
    {"note delay",
     {C2, {320, 1, EXTENDED, E(e::NOTE_DELAY, 1)}},
     {{428, 48}, {428, 48}, {428, 48}, {428, 48, false}, {320, 48}, {320, 48}},
     "the mixing player ends the sound that plays on the row of a delayed note; the UltraSound "
     "lets it play until the delayed note starts",
     {{428, 48}, {428, 48}, {428, 48}, {428, 48}, {320, 48}, {320, 48}}},
    {"pattern delay",
     {{428, 1, EXTENDED, E(e::PATTERN_DELAY, 1)}, {320, 1, ARPEGGIO, 0}},
     {{428, 48}, {428, 48}, {428, 48}, {428, 48}, {428, 48}, {428, 48}, {320, 48}},
     "the UltraSound ignores pattern delays",
     {{428, 48}, {428, 48}, {428, 48}, {320, 48}, {320, 48}, {320, 48}, {320, 48}}},
    {"pattern loop",
     {{428, 1, EXTENDED, E(e::PATTERN_LOOP, 0)},
      {320, 1, EXTENDED, E(e::PATTERN_LOOP, 1)},
      {285, 1, ARPEGGIO, 0}},
     {{428, 48}, {428, 48}, {428, 48}, {320, 48}, {320, 48}, {320, 48},
      {428, 48}, {428, 48}, {428, 48}, {320, 48}, {320, 48}, {320, 48}, {285, 48}},
     "the UltraSound ignores pattern loops",
     {{428, 48}, {428, 48}, {428, 48}, {320, 48}, {320, 48}, {320, 48},
      {285, 48}, {285, 48}, {285, 48}, {285, 48}, {285, 48}, {285, 48}, {285, 48}}},
};

TEST(SequencerTable, BothPlayersTickAsTheTableSays) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        const std::vector<Tick> mixing = mixing_player_ticks(c, c.ticks.size());
        EXPECT_EQ(mixing, c.ticks);
        const std::vector<Tick>& gus_expected = c.differs ? c.gus_ticks : c.ticks;
        // A missing or short UltraSound list ends the whole test here, before a shorter run could
        // pass unnoticed.
        ASSERT_EQ(gus_expected.size(), c.ticks.size());
        // A new player for each case, so no vibrato phase, volume or speed carries over from the
        // case before.
        ultrasound::GusPlayer p;
        const ultrasound::GusPlayer* built = nullptr;
        const std::vector<Tick> gus = ultrasound_ticks(c, gus_expected.size(), built, p);
        EXPECT_EQ(gus, as_frequencies(*built, gus_expected));
        // A difference that is marked must be one.
        if (c.differs) {
            EXPECT_NE(c.ticks, c.gus_ticks);
        }
    }
}

}  // namespace
