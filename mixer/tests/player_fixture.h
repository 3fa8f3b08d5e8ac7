// What the player tests share: a fresh machine with the player's and the module's state
// blocks reset, a small module in its drive, a card stand-in that records what the player
// sends, and a way to let virtual time pass with interrupts taken.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/player_contract.h"
#include "mixer/player_state.h"
#include "mixer/playback.h"
#include "module/testing/module_builder.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/machine/port_bus.h"
#include "platform/program/run_on_pc.h"
#include "platform/testing/machine_fixture.h"

namespace mixer::testing {

inline constexpr const char* MODULE_FILE = "ORBE.$$$";

// Answers the reset strobe with AAh and the version query with its version; never busy.
// Records every byte written to the DSP and every mixer chip write. (It takes every E1h as
// the version query, which is all the player's sequences need.)
class RecordingCard : public pc::PortDevice {
  public:
    RecordingCard(pc::Machine& machine, uint16_t base, uint16_t version)
        : base_(base), version_(version), claim_(machine.bus(), uint16_t(base + 4), 11, *this) {}

    std::vector<uint8_t> dsp_bytes;
    std::vector<std::pair<uint8_t, uint8_t>> mixer_writes;
    uint8_t mixer[256] = {};
    int acknowledges = 0;  // reads of P + 0Eh

    uint8_t read8(uint16_t port) override {
        switch (port - base_) {
            case 0x5:
                return mixer[index_];
            case 0xA:
                if (answers_.empty()) return 0xAA;
                last_ = answers_.front();
                answers_.pop_front();
                return last_;
            case 0xC:
                return 0x7F;
            case 0xE:
                ++acknowledges;
                return answers_.empty() ? 0x7F : 0xFF;
            default:
                return 0xFF;
        }
    }
    void write8(uint16_t port, uint8_t value) override {
        switch (port - base_) {
            case 0x4:
                index_ = value;
                break;
            case 0x5:
                mixer[index_] = value;
                mixer_writes.emplace_back(index_, value);
                break;
            case 0x6:
                if (value & 1) {
                    in_reset_ = true;
                    answers_.clear();
                } else if (in_reset_) {
                    in_reset_ = false;
                    answers_.push_back(0xAA);
                }
                break;
            case 0xC:
                dsp_bytes.push_back(value);
                if (value == 0xE1) {
                    answers_.push_back(uint8_t(version_ >> 8));
                    answers_.push_back(uint8_t(version_));
                }
                break;
            default:
                break;
        }
    }

  private:
    uint16_t base_;
    uint16_t version_;
    uint8_t index_ = 0;
    uint8_t last_ = 0xAA;
    bool in_reset_ = false;
    std::deque<uint8_t> answers_;
    pc::PortClaim claim_;
};

inline pc::MachineSettings settings_with_card(uint16_t dsp_version, uint8_t irq = 7) {
    pc::MachineSettings s;
    s.sb_dsp_version = dsp_version;
    s.sb_port = 0x220;
    s.sb_irq = irq;
    s.sb_dma = 1;
    return s;
}

inline launcher::SoundConfig config_for(uint8_t card_type, uint8_t irq = 7) {
    launcher::SoundConfig c;
    c.card_type = card_type;
    c.irq_number = irq;
    c.mix_rate = 22000;
    c.master_volume = 255;
    c.music_volume = 255;
    return c;
}

// One pattern: channel 0 plays a looped sample from row 0, the others are empty unless asked.
inline module::testing::ModuleSpec small_module(bool all_channels = false) {
    module::testing::ModuleSpec spec;
    spec.song_length = 1;
    spec.restart = 0;
    module::testing::SampleSpec& s = spec.sample(1, 500, 64);
    s.loop_start_words = 100;
    s.loop_length_words = 400;
    spec.cell(0, 0, 0) = module::testing::FileCell{428, 1, 0, 0};
    if (all_channels) {
        spec.cell(0, 0, 1) = module::testing::FileCell{339, 1, 0, 0};
        spec.cell(0, 0, 2) = module::testing::FileCell{285, 1, 0, 0};
        spec.cell(0, 0, 3) = module::testing::FileCell{214, 1, 0, 0};
    }
    return spec;
}

// Moves virtual time on, taking interrupts as they come.
inline void run_for(pc::Machine& m, double seconds) {
    const pc::VirtualTime end = m.now() + pc::from_seconds(seconds);
    while (m.now() < end) m.idle(end - m.now());
}

// The player's timer interrupts so far (its shared-clock pair counts them).
inline uint64_t player_interrupts() {
    return uint64_t(mix_player.clock.clock_value - 1) * 80 + mix_player.clock.interrupt_count;
}

class PlayerFixture {
  public:
    explicit PlayerFixture(pc::MachineSettings settings = settings_with_card(0x0302))
        : pc_(settings) {
        mix_player = MixPlayer{};
        mixer::mix_playback = mixer::Playback{};
    }
    ~PlayerFixture() {
        mix_player = MixPlayer{};
        mixer::mix_playback = mixer::Playback{};
    }

    pc::Machine& machine() { return pc_.machine(); }
    pc::testing::MachineFixture& pc() { return pc_; }

    void write_module(const module::testing::ModuleSpec& spec) {
        pc_.drive().write(MODULE_FILE, spec.file_bytes());
    }
    // Runs body as the machine's program, with the program's memory given back to DOS.
    void run(const std::function<void()>& body) {
        pc::run_as_program(pc_.machine(), [&] {
            body();
            return 0;
        });
    }

  private:
    pc::testing::MachineFixture pc_;
};

}  // namespace mixer::testing
