// When a song has come round, for both players: the point at which a render, a trace and a
// play without --loop stop. A song comes round when it ends, wraps to its restart position,
// or goes back to music it has already played (a jump, such as a last position that jumps
// to itself with B00).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "mixer/playback.h"
#include "module/effects.h"
#include "module/replay.h"
#include "ultrasound/gus_player.h"

namespace modtool {

// Tells when a song has come round: it ended, wrapped to its restart position, went on at an
// order position it has played before, or jumped back within its position other than by a
// pattern loop (E6y). Looked at after every tick. The answer is how long the song still
// sounds: the sequencer ends or wraps only once the last row has played out, while a jump or
// break has moved the position at the start of a row that is still to be heard whole.
class MixSongEndWatch {
  public:
    explicit MixSongEndWatch(const mixer::Playback& p) : p_(p) { restart(); }

    // Watches for the next time round from here.
    void restart() {
        std::fill(std::begin(visited_), std::end(visited_), false);
        visited_[p_.song.song_position & 127] = true;
        last_position_ = p_.song.song_position;
        last_row_ = p_.song.row;
        wraps_seen_ = p_.song_wraps;
    }

    std::optional<double> come_round() {
        if (p_.song_wraps > wraps_seen_ || p_.player_state == mixer::PLAYER_ENDED) return 0.0;
        if (!went_back()) return std::nullopt;
        return rest_of_the_row_seconds();
    }

    // The position or row went back to music already played: a jump, or a wrap once its
    // first row starts. Each time round is seen once.
    bool went_back() {
        const mixer::SongState& s = p_.song;
        bool round = false;
        if (s.song_position != last_position_) {
            round |= visited_[s.song_position & 127];
            visited_[s.song_position & 127] = true;
        } else if (s.row < last_row_ && !pattern_loop_in_last_row()) {
            round = true;
        }
        last_position_ = s.song_position;
        last_row_ = s.row;
        if (round) {
            std::fill(std::begin(visited_), std::end(visited_), false);
            visited_[s.song_position & 127] = true;
        }
        return round;
    }

  private:
    double rest_of_the_row_seconds() const {
        const mixer::SongState& s = p_.song;
        const double ticks = s.speed > s.tick ? double(s.speed - s.tick) : 0.0;
        const double ticks_per_second =
            double(p_.tempo_increment) * module::TIMER_RATE / 4294967296.0;
        return ticks_per_second > 0 ? ticks / ticks_per_second : 0.0;
    }

    bool pattern_loop_in_last_row() const {
        for (uint8_t c = 0; c < p_.module.channel_count; ++c) {
            const mixer::ChannelState& ch = p_.channels[c];
            if (module::is_e_command(ch.effect, ch.param, module::extended::PATTERN_LOOP) &&
                module::low_nibble(ch.param) != 0)
                return true;
        }
        return false;
    }

    const mixer::Playback& p_;
    bool visited_[128] = {};
    uint8_t last_position_ = 0;
    uint8_t last_row_ = 0;
    uint32_t wraps_seen_ = 0;
};

// Tells when the song has come round: it ended, or a row tick read a row of an order position
// it has played before (a wrap to the restart position or a jump back), or went back within
// its position (a jump to itself; this player has no pattern loop). Looked at between
// interrupts, only once a row tick has read a row (row below 64), as order_position then
// holds the position playing + 1.
class GusSongEndWatch {
  public:
    explicit GusSongEndWatch(const ultrasound::GusSong& song) : song_(song) {}

    bool come_round() {
        if (song_.song_end != 0) return true;
        if (song_.row >= module::ROWS_PER_PATTERN) return false;
        const uint8_t position = uint8_t(song_.order_position);
        bool round = false;
        if (position != last_position_) {
            round = visited_[position & (module::ORDER_COUNT - 1)];
            visited_[position & (module::ORDER_COUNT - 1)] = true;
        } else {
            round = song_.row < last_row_;
        }
        last_position_ = position;
        last_row_ = song_.row;
        if (round) {
            std::fill(std::begin(visited_), std::end(visited_), false);
            visited_[position & (module::ORDER_COUNT - 1)] = true;
        }
        return round;
    }

  private:
    const ultrasound::GusSong& song_;
    bool visited_[module::ORDER_COUNT] = {};
    uint8_t last_position_ = 0xFF;
    uint16_t last_row_ = 0;
};

}  // namespace modtool
