// modtool trace: either player's sequencer driven tick by tick, without its card: the mixing
// player's as its timer interrupt calls it, the UltraSound player's with the trigger and
// start offset cleared after each tick as the interrupt's two stages would.
#include <cstdlib>
#include <ostream>

#include "common/player_contract.h"
#include "mixer/sequencer.h"
#include "tools/modtool/loaded_module.h"
#include "tools/modtool/modtool.h"
#include "tools/modtool/play.h"
#include "tools/modtool/render_gus.h"
#include "tools/modtool/song_end.h"
#include "ultrasound/gus_entries.h"
#include "ultrasound/gus_player.h"

namespace modtool {

namespace {

constexpr uint32_t START_TICKS = 3;  // the ticks the mixing player runs before the card starts

void write_header(std::ostream& out, uint16_t channels) {
    out << "tick_number\tsong_position\trow\ttick\tspeed\tbpm";
    for (int c = 0; c < channels; ++c) {
        out << "\tpitch" << c << "\toutput_volume" << c << "\tsample" << c << "\tdata" << c;
    }
    out << "\n";
}

// The state after a call: row is the row the next row start reads.
void write_line(std::ostream& out, uint32_t number, const mixer::Playback& p) {
    const mixer::SongState& s = p.song;
    out << number << "\t" << int(s.song_position) << "\t" << int(s.row) << "\t" << int(s.tick)
        << "\t" << int(s.speed) << "\t" << int(p.tempo_bpm);
    for (int c = 0; c < p.module.channel_count; ++c) {
        out << "\t" << p.voices[c].pitch << "\t" << int(p.channels[c].output_volume) << "\t"
            << int(p.channels[c].sample_number) << "\t" << (p.voices[c].data != nullptr ? 1 : 0);
    }
    out << "\n";
}

// The period the UltraSound's voice plays at: its channel's period, unless a vibrato or an
// arpeggio has set the frequency of another one; then the period nearest to the channel's
// whose frequency that is. 0 for a voice that does not advance.
uint16_t period_heard(const ultrasound::GusPlayer& p, const ultrasound::GusChannel& ch) {
    if (ch.frequency == 0 || ultrasound::frequency_for(p, ch.period) == ch.frequency)
        return ch.frequency == 0 ? 0 : ch.period;
    uint16_t best = 0;
    for (uint16_t q = ultrasound::FREQUENCY_PERIOD_MIN; q <= ultrasound::FREQUENCY_PERIOD_MAX; ++q)
        if (ultrasound::frequency_for(p, q) == ch.frequency &&
            (best == 0 || std::abs(int(q) - int(ch.period)) < std::abs(int(best) - int(ch.period))))
            best = q;
    return best;
}

// The same columns for the UltraSound player: the order position whose pattern plays (as
// player_get_position gives it), the row the next row tick reads, the tick within the row,
// and per channel the period heard, the volume, the sample and whether the voice advances.
void write_line(std::ostream& out, uint32_t number, const ultrasound::GusPlayer& p) {
    const ultrasound::GusSong& s = p.song;
    out << number << "\t" << int(uint8_t(s.order_position - 1)) << "\t" << s.row << "\t"
        << (s.speed > s.tick_countdown ? s.speed - s.tick_countdown : 0) << "\t" << s.speed
        << "\t" << s.tempo_bpm;
    for (uint16_t c = 0; c < s.channel_count && c < module::MAX_CHANNELS; ++c) {
        const ultrasound::GusChannel& ch = p.channels[c];
        out << "\t" << period_heard(p, ch) << "\t" << ch.volume << "\t" << int(ch.sample) << "\t"
            << (ch.frequency != 0 && ch.sample != 0 ? 1 : 0);
    }
    out << "\n";
}

// What the trace loops hand each tick to: the trace writes it, the song's length adds it up.
struct TickSink {
    virtual ~TickSink() = default;
    virtual void start(uint16_t channels) = 0;
    virtual void tick(uint32_t number, const mixer::Playback& p) = 0;
    virtual void tick(uint32_t number, const ultrasound::GusPlayer& p) = 0;
};

struct TraceWriter : TickSink {
    explicit TraceWriter(std::ostream& o) : out(o) {}
    void start(uint16_t channels) override { write_header(out, channels); }
    void tick(uint32_t n, const mixer::Playback& p) override { write_line(out, n, p); }
    void tick(uint32_t n, const ultrasound::GusPlayer& p) override { write_line(out, n, p); }
    std::ostream& out;
};

// Seconds of a tick at a tick-rate increment: the timer adds it TIMER_RATE times a second and
// every carry out of 32 bits is a tick.
double tick_seconds(uint32_t tempo_increment) {
    return tempo_increment == 0 ? 0.0
                                : 4294967296.0 / (double(tempo_increment) * module::TIMER_RATE);
}

struct SongClock : TickSink {
    void start(uint16_t) override {}
    void tick(uint32_t, const mixer::Playback& p) override {
        seconds += tick_seconds(p.tempo_increment);
    }
    void tick(uint32_t, const ultrasound::GusPlayer& p) override {
        seconds += tick_seconds(p.song.tempo_increment);
    }
    double seconds = 0;
};

// The mixing player: a song that comes round is traced to the end of the row being heard
// (a jump back takes effect at the start of a row that still plays whole), as the render
// plays it out; a wrap or an end stops at once.
int trace_mix(const TraceOptions& o, TickSink& out, std::ostream& err) {
    return with_loaded_module(o.file, err, [&](mixer::Playback& p) {
        // The player's start: idle through its own three ticks, then playing.
        p.player_state = mixer::PLAYER_IDLE;
        mixer::song_start(p, 0);
        p.song_wraps = 0;
        out.start(p.module.channel_count);
        MixSongEndWatch watch(p);
        const uint32_t ticks = o.ticks.value_or(TRACE_TICKS_MAX);
        std::optional<uint32_t> last;
        for (uint32_t n = 1; n <= ticks && (!last || n <= *last); ++n) {
            if (n == START_TICKS + 1) p.player_state = mixer::PLAYER_RUNNING;
            mixer::sequencer_tick(p);
            out.tick(n, p);
            if (o.ticks || last) continue;
            if (const std::optional<double> rest = watch.come_round()) {
                const mixer::SongState& s = p.song;
                last = *rest > 0 && s.speed > s.tick + 1 ? n + (s.speed - s.tick - 1) : n;
            }
        }
        return 0;
    });
}

// The UltraSound player: a render stops before the interrupt that would sound the first row
// of music already played, so the trace ends on the tick before it.
int trace_gus(const TraceOptions& o, TickSink& out, std::ostream& err) {
    using namespace ultrasound;
    return with_module_on_fresh_pc(o.file, err, [&](const char* name) -> int {
        init_gus_player_on_render_card();
        GusPlayer& p = gus_player;
        if (!gus_load(p, name)) {
            err << "modtool: " << o.file << ": " << gus_load_failure_text(p) << "\n";
            player_release();
            return 1;
        }
        gus_song_start(p);
        out.start(p.song.channel_count);
        GusSongEndWatch watch(p.song);
        const uint32_t ticks = o.ticks.value_or(TRACE_TICKS_MAX);
        for (uint32_t n = 1; n <= ticks; ++n) {
            gus_sequencer_tick(p);
            if (!o.ticks && watch.come_round()) break;
            out.tick(n, p);
            for (GusChannel& ch : p.channels) {
                ch.trigger = TRIGGER_NONE;
                ch.start_offset = 0;
            }
        }
        player_release();
        gus_player = GusPlayer{};
        return 0;
    });
}

}  // namespace

int modtool_trace(const TraceOptions& options, std::ostream& out, std::ostream& err) {
    TraceWriter writer(out);
    return options.card == Card::GUS ? trace_gus(options, writer, err)
                                     : trace_mix(options, writer, err);
}

std::optional<double> song_seconds(const std::string& file, Card card, std::ostream& err) {
    SongClock clock;
    TraceOptions o;
    o.file = file;
    o.card = card;
    const int status = card == Card::GUS ? trace_gus(o, clock, err) : trace_mix(o, clock, err);
    if (status != 0) return std::nullopt;
    return clock.seconds;
}

}  // namespace modtool
