#include <cstdlib>
#include <ostream>

#include "mixer/sequencer.h"
#include "tools/modtool/loaded_module.h"
#include "tools/modtool/modtool.h"

namespace modtool {

using namespace mixer;

namespace {

constexpr uint32_t TRACE_TICKS_MAX = 100000;
constexpr int START_TICKS = 3;  // the ticks the player runs itself before the card starts

void write_header(std::ostream& out, uint8_t channels) {
    out << "tick_number\tsong_position\trow\ttick\tspeed\tbpm";
    for (int c = 0; c < channels; ++c) {
        out << "\tpitch" << c << "\toutput_volume" << c << "\tsample" << c << "\tdata" << c;
    }
    out << "\n";
}

// The state after a call: row is the row the next row start reads.
void write_line(std::ostream& out, uint32_t number, const Playback& p) {
    const SongState& s = p.song;
    out << number << "\t" << int(s.song_position) << "\t" << int(s.row) << "\t" << int(s.tick)
        << "\t" << int(s.speed) << "\t" << int(p.tempo_bpm);
    for (int c = 0; c < p.module.channel_count; ++c) {
        out << "\t" << p.voices[c].pitch << "\t" << int(p.channels[c].output_volume) << "\t"
            << int(p.channels[c].sample_number) << "\t" << (p.voices[c].data != nullptr ? 1 : 0);
    }
    out << "\n";
}

bool parse_ticks(const std::string& text, uint32_t& ticks) {
    if (text.empty() || text.size() > 9) return false;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
    }
    ticks = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

}  // namespace

int modtool_trace(const Arguments& args, std::ostream& out, std::ostream& err) {
    std::string file;
    bool ticks_given = false;
    uint32_t ticks = TRACE_TICKS_MAX;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ticks" && i + 1 < args.size()) {
            if (!parse_ticks(args[++i], ticks)) {
                err << "modtool trace: --ticks wants a number of ticks\n";
                return 2;
            }
            ticks_given = true;
        } else if (file.empty() && args[i].rfind("--", 0) != 0) {
            file = args[i];
        } else {
            err << "usage: modtool trace FILE [--ticks N]\n";
            return 2;
        }
    }
    if (file.empty()) {
        err << "usage: modtool trace FILE [--ticks N]\n";
        return 2;
    }
    return with_loaded_module(file, err, [&](Playback& p) {
        // The player's start: idle through its own three ticks, then playing.
        p.player_state = PLAYER_IDLE;
        song_start(p, 0);
        p.song_wraps = 0;
        write_header(out, p.module.channel_count);
        for (uint32_t n = 1; n <= ticks; ++n) {
            if (n == START_TICKS + 1) p.player_state = PLAYER_RUNNING;
            sequencer_tick(p);
            write_line(out, n, p);
            if (!ticks_given && p.song_wraps != 0) break;
        }
        return 0;
    });
}

}  // namespace modtool
