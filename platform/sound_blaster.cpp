#include "platform/sound_blaster.h"

#include <algorithm>
#include <numeric>

#include "platform/dma.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace pc {

namespace {

// DSP commands the card knows.
constexpr uint8_t CMD_SINGLE_CYCLE_8BIT = 0x14;
constexpr uint8_t CMD_TIME_CONSTANT = 0x40;
constexpr uint8_t CMD_OUTPUT_RATE = 0x41;  // DSP 4
constexpr uint8_t CMD_BLOCK_SIZE = 0x48;
constexpr uint8_t CMD_HIGH_SPEED_AUTO = 0x90;
constexpr uint8_t CMD_HIGH_SPEED_SINGLE = 0x91;
constexpr uint8_t CMD_HALT_DMA = 0xD0;
constexpr uint8_t CMD_SPEAKER_ON = 0xD1;
constexpr uint8_t CMD_SPEAKER_OFF = 0xD3;
constexpr uint8_t CMD_CONTINUE_DMA = 0xD4;
constexpr uint8_t CMD_VERSION = 0xE1;

// DSP 4 transfer families: Bxh 16-bit, Cxh 8-bit; bit 3 = input, bit 1 = auto-initialise.
constexpr uint8_t FAMILY_MASK = 0xF0;
constexpr uint8_t FAMILY_16BIT = 0xB0;
constexpr uint8_t FAMILY_8BIT = 0xC0;
constexpr uint8_t FAMILY_INPUT = 0x08;
constexpr uint8_t FAMILY_AUTO = 0x02;
constexpr uint8_t MODE_SIGNED = 0x10;
constexpr uint8_t MODE_STEREO = 0x20;

constexpr uint16_t VERSION_4 = 0x0400;
// The rates the DSP 4 accepts with 41h.
constexpr uint16_t RATE_MIN_HZ = 5000;
constexpr uint16_t RATE_MAX_HZ = 45000;

constexpr uint64_t TIME_CONSTANT_CLOCK_HZ = 1'000'000;

// The mixer's volume steps: bits 3-1 of a side's nibble, 4 dB apart, step 0 silent.
constexpr int32_t VOLUME_STEP_GAIN_Q16[8] = {0, 4135, 6554, 10387, 16462, 26090, 41350, 65536};

// So many frames at most wait for an output that nobody takes (a machine without a host).
constexpr size_t DAC_QUEUE_LIMIT = 1 << 16;

int32_t side_gain_q16(uint8_t nibble) {
    return VOLUME_STEP_GAIN_Q16[(nibble >> 1) & 7];
}

// n * num / den, rounded down, in 64 bits while the product fits.
uint64_t scaled(uint64_t n, uint64_t num, uint64_t den) {
    return mul_div(n, num, den);
}

// The machine's output frames: frame k stands for k / RATE_HZ seconds.
constexpr uint64_t OUTPUT_GCD = std::gcd(PS_PER_SECOND, uint64_t(AudioOutput::RATE_HZ));
constexpr uint64_t OUTPUT_FRAME_PS_NUM = PS_PER_SECOND / OUTPUT_GCD;
constexpr uint64_t OUTPUT_FRAME_PS_DEN = AudioOutput::RATE_HZ / OUTPUT_GCD;

}  // namespace

SoundBlaster::SoundBlaster(Machine& machine, Dma& dma)
    : machine_(machine),
      dma_(dma),
      timer_(&machine.add_timer([this] {
          catch_up();
          rearm();
      })),
      base_(machine.settings().sb_port),
      irq_(machine.settings().sb_irq),
      dma_channel_(machine.settings().sb_dma),
      version_(machine.settings().sb_dsp_version),
      ports_(machine.bus(), uint16_t(base_ + FIRST_PORT), PORT_COUNT, *this) {
    speaker_ = version_ >= VERSION_4;
    reset_mixer();
    dma_.add_catch_up([this] { catch_up(); });
    machine_.audio().attach(this);
}

SoundBlaster::~SoundBlaster() {
    machine_.audio().detach(this);
    machine_.remove_timer(*timer_);
}

// ---- ports ---------------------------------------------------------------------------------

uint8_t SoundBlaster::read8(uint16_t port) {
    catch_up();
    const VirtualTime now = machine_.now();
    switch (uint16_t(port - base_)) {
        case MIXER_INDEX:
            return mixer_index_;
        case MIXER_DATA:
            return mixer_[mixer_index_];
        case DSP_READ_DATA:
            // With nothing new to give, the DSP's latch shows the last byte again.
            if (answer_ready()) {
                last_read_ = answers_.front().value;
                answers_.pop_front();
            }
            return last_read_;
        case DSP_WRITE:
            return uint8_t((now < busy_until_ ? 0x80 : 0x00) | 0x7F);
        case DSP_READ_STATUS:
            irq_line_high_ = false;  // the 8-bit interrupt is acknowledged by this read
            return uint8_t((answer_ready() ? 0x80 : 0x00) | 0x7F);
        default:
            return 0xFF;
    }
}

void SoundBlaster::write8(uint16_t port, uint8_t value) {
    catch_up();
    switch (uint16_t(port - base_)) {
        case MIXER_INDEX:
            mixer_index_ = value;
            break;
        case MIXER_DATA:
            output_changes();
            if (mixer_index_ == MIXER_RESET)
                reset_mixer();
            else
                mixer_[mixer_index_] = value;
            refresh_gains();
            break;
        case DSP_RESET:
            reset_line(value);
            break;
        case DSP_WRITE:
            // In reset, and during a high-speed transfer, the DSP does not listen.
            if (in_reset_ || (transfer_.active && transfer_.high_speed)) break;
            busy_until_ = machine_.now() + BYTE_BUSY_TIME;
            dsp_byte(value);
            break;
        default:
            break;
    }
    rearm();
}

// ---- DSP -----------------------------------------------------------------------------------

void SoundBlaster::reset_line(uint8_t value) {
    const bool asserted = (value & 1) != 0;
    if (asserted && !in_reset_) {
        output_changes();
        in_reset_ = true;
        stop_transfer();
        answers_.clear();
        have_command_ = false;
        parameters_seen_ = 0;
        irq_line_high_ = false;
        speaker_ = version_ >= VERSION_4;
        take_frame(machine_.now(), 0x80, 0x80);  // the DAC returns to its middle
    } else if (!asserted && in_reset_) {
        in_reset_ = false;
        answers_.push_back({RESET_ANSWER, machine_.now() + RESET_ANSWER_DELAY});
    }
}

void SoundBlaster::answer(uint8_t value) {
    answers_.push_back({value, machine_.now() + BYTE_BUSY_TIME});
}

bool SoundBlaster::answer_ready() const {
    return !answers_.empty() && answers_.front().ready_at <= machine_.now();
}

uint8_t SoundBlaster::parameters_of(uint8_t command) const {
    switch (command) {
        case CMD_TIME_CONSTANT:
            return 1;
        case CMD_SINGLE_CYCLE_8BIT:
        case CMD_BLOCK_SIZE:
            return 2;
        case CMD_OUTPUT_RATE:
            return version_ >= VERSION_4 ? 2 : 0;
        default:
            break;
    }
    const uint8_t family = command & FAMILY_MASK;
    if (version_ >= VERSION_4 && (family == FAMILY_8BIT || family == FAMILY_16BIT)) return 3;
    return 0;
}

void SoundBlaster::dsp_byte(uint8_t value) {
    if (!have_command_) {
        command_ = value;
        have_command_ = true;
        parameters_seen_ = 0;
    } else {
        parameters_[parameters_seen_++] = value;
    }
    if (parameters_seen_ == parameters_of(command_)) {
        have_command_ = false;
        run_command();
    }
}

void SoundBlaster::run_command() {
    output_changes();
    const uint16_t length_field = uint16_t(parameters_[0] | parameters_[1] << 8);
    switch (command_) {
        case CMD_TIME_CONSTANT:
            set_time_constant(parameters_[0]);
            return;
        case CMD_OUTPUT_RATE:
            if (version_ >= VERSION_4) set_rate_hz(uint16_t(parameters_[0] << 8 | parameters_[1]));
            return;
        case CMD_SINGLE_CYCLE_8BIT:
            start_transfer(uint32_t(length_field) + 1, false, false, legacy_stereo());
            return;
        case CMD_BLOCK_SIZE:
            block_length_field_ = length_field;
            return;
        case CMD_HIGH_SPEED_AUTO:
        case CMD_HIGH_SPEED_SINGLE:
            start_transfer(uint32_t(block_length_field_) + 1, command_ == CMD_HIGH_SPEED_AUTO, true,
                           legacy_stereo());
            return;
        case CMD_HALT_DMA:
            if (transfer_.active) transfer_.paused = true;
            return;
        case CMD_CONTINUE_DMA:
            if (transfer_.active && transfer_.paused) {
                transfer_.paused = false;
                restart_slot_clock();
            }
            return;
        case CMD_SPEAKER_ON:
        case CMD_SPEAKER_OFF:
            // The DSP 4 has no speaker switch: its output is always on.
            if (version_ < VERSION_4) speaker_ = command_ == CMD_SPEAKER_ON;
            return;
        case CMD_VERSION:
            answer(uint8_t(version_ >> 8));
            answer(uint8_t(version_));
            return;
        default:
            break;
    }
    if (version_ >= VERSION_4 && (command_ & FAMILY_MASK) == FAMILY_8BIT &&
        !(command_ & FAMILY_INPUT)) {
        const uint8_t mode = parameters_[0];
        const uint16_t length = uint16_t(parameters_[1] | parameters_[2] << 8);
        start_transfer(uint32_t(length) + 1, (command_ & FAMILY_AUTO) != 0, false,
                       (mode & MODE_STEREO) != 0);
        transfer_.signed_samples = (mode & MODE_SIGNED) != 0;
    }
    // Anything else (input, 16-bit transfers, commands this card lacks) is ignored.
}

void SoundBlaster::set_time_constant(uint8_t value) {
    time_constant_ = value;
    rate_hz_ = 0;
    if (transfer_.active) restart_slot_clock();
}

void SoundBlaster::set_rate_hz(uint16_t rate_hz) {
    rate_hz_ = std::clamp(rate_hz, RATE_MIN_HZ, RATE_MAX_HZ);
    if (transfer_.active) restart_slot_clock();
}

// The byte clock starts over from now at the rate in force.
void SoundBlaster::restart_slot_clock() {
    Transfer& t = transfer_;
    t.start = machine_.now();
    t.slots_done = 0;
    if (rate_hz_ != 0) {
        // 41h gives frames per second.
        t.rate_num = uint64_t(rate_hz_) * (t.stereo ? 2 : 1);
        t.rate_den = 1;
    } else {
        // The time constant gives bytes per second, whatever the number of channels.
        t.rate_num = TIME_CONSTANT_CLOCK_HZ;
        t.rate_den = 256 - uint64_t(time_constant_);
    }
    const uint64_t num = PS_PER_SECOND * t.rate_den;
    const uint64_t g = std::gcd(num, t.rate_num);
    t.slot_ps_num = num / g;
    t.slot_ps_den = t.rate_num / g;
    t.frame_period = std::max<VirtualTime>(1, slot_time(t.stereo ? 2 : 1));
}

// As event_time(n, rate_num, rate_den) gives it, without its 128-bit division.
VirtualTime SoundBlaster::slot_time(uint64_t n) const {
    return scaled(n, transfer_.slot_ps_num, transfer_.slot_ps_den);
}

void SoundBlaster::start_transfer(uint32_t length_bytes, bool auto_initialise, bool high_speed,
                                  bool stereo) {
    Transfer& t = transfer_;
    t.active = true;
    t.paused = false;
    t.auto_initialise = auto_initialise;
    t.high_speed = high_speed;
    t.stereo = stereo;
    t.signed_samples = false;
    t.block_bytes = length_bytes;
    t.bytes_left = length_bytes;
    t.have_left = false;
    restart_slot_clock();
}

void SoundBlaster::stop_transfer() {
    transfer_.active = false;
    transfer_.paused = false;
    transfer_.high_speed = false;
    timer_->disarm();
}

// ---- output --------------------------------------------------------------------------------

// Pulls every byte whose slot has come by now, in order.
void SoundBlaster::catch_up() {
    Transfer& t = transfer_;
    if (!t.active || t.paused) return;
    const VirtualTime now = machine_.now();
    if (now <= t.start) return;
    const VirtualTime elapsed = now - t.start;
    // events_by can fall one short of the slot that slot_time puts exactly at `elapsed`.
    uint64_t due = events_by(elapsed, t.rate_num, t.rate_den);
    if (slot_time(due + 1) <= elapsed) ++due;
    uint8_t bytes[512];
    while (t.active && t.slots_done < due) {
        if (dma_.masked(dma_channel_)) {
            // No DMA answers the card's requests: these slots pass without data.
            t.slots_done = due;
            break;
        }
        // Never past the block's end, where the interrupt has to come at its own slot.
        const size_t wanted = size_t(std::min<uint64_t>(
            {due - t.slots_done, uint64_t(t.bytes_left), uint64_t(sizeof bytes)}));
        const size_t got = dma_.read(dma_channel_, bytes, wanted);
        // Slot n's time, n * P / R, stepped from one slot to the next with the remainder
        // carried: the same values slot_time gives, without a division per byte.
        const uint64_t first = t.slots_done + 1;
        VirtualTime at = slot_time(first);
        uint64_t remainder = first * t.slot_ps_num - at * t.slot_ps_den;
        const uint64_t step = t.slot_ps_num / t.slot_ps_den;
        const uint64_t step_remainder = t.slot_ps_num % t.slot_ps_den;
        for (size_t i = 0; i < got; ++i) {
            take_byte(bytes[i], t.start + at);
            at += step;
            remainder += step_remainder;
            if (remainder >= t.slot_ps_den) {
                remainder -= t.slot_ps_den;
                ++at;
            }
        }
        // Slots the DMA did not answer (it masked itself at terminal count) pass empty.
        t.slots_done += wanted;
        t.bytes_left -= uint32_t(got);
        bytes_played_ += got;
        if (t.bytes_left == 0) end_of_block();
    }
}

void SoundBlaster::take_byte(uint8_t byte, VirtualTime at) {
    Transfer& t = transfer_;
    if (t.signed_samples) byte ^= 0x80;
    if (!t.stereo) {
        take_frame(at, byte, byte);
    } else if (!t.have_left) {
        t.left = byte;
        t.have_left = true;
    } else {
        take_frame(at, t.left, byte);
        t.have_left = false;
    }
}

// The interrupt line rises (if the last interrupt was acknowledged); auto-initialise goes on.
void SoundBlaster::end_of_block() {
    blocks_ended_ += 1;
    if (!irq_line_high_) {
        irq_line_high_ = true;
        machine_.pic().request(irq_);
    }
    if (transfer_.auto_initialise)
        transfer_.bytes_left = transfer_.block_bytes;
    else
        stop_transfer();
}

// Wakes at the next millisecond's worth of bytes, or exactly at the block's last byte.
void SoundBlaster::rearm() {
    const Transfer& t = transfer_;
    if (!t.active || t.paused) {
        timer_->disarm();
        return;
    }
    const uint64_t per_interval =
        std::max<uint64_t>(1, events_by(FETCH_INTERVAL, t.rate_num, t.rate_den));
    const uint64_t next = t.slots_done + std::min<uint64_t>(per_interval, t.bytes_left);
    timer_->arm_at(t.start + slot_time(next));
}

void SoundBlaster::take_frame(VirtualTime at, uint8_t left, uint8_t right) {
    dac_queue_.push_back(DacFrame{at, transfer_.frame_period, (int32_t(left) - 128) * 256,
                                  (int32_t(right) - 128) * 256});
    if (dac_queue_.size() > DAC_QUEUE_LIMIT) {
        dac_previous_ = dac_current_;
        dac_current_ = dac_queue_.front();
        dac_queue_.pop_front();
    }
}

void SoundBlaster::output_changes() const {
    machine_.audio().render_to(machine_.now());
}

void SoundBlaster::render(int32_t* mix, size_t frames) {
    catch_up();
    // Nothing new and nothing heard: the DAC holds silence (or the speaker is off).
    const bool holding_silence = dac_current_.left == 0 && dac_current_.right == 0 &&
                                 dac_previous_.left == 0 && dac_previous_.right == 0;
    if (dac_queue_.empty() && (!speaker_ || holding_silence)) return;
    const uint64_t first = machine_.audio().frames_done();
    // Output frame k's time, stepped with its remainder carried (as in catch_up).
    VirtualTime t = scaled(first, OUTPUT_FRAME_PS_NUM, OUTPUT_FRAME_PS_DEN);
    uint64_t remainder = first * OUTPUT_FRAME_PS_NUM - t * OUTPUT_FRAME_PS_DEN;
    for (size_t k = 0; k < frames; ++k) {
        if (k > 0) {
            t += OUTPUT_FRAME_PS_NUM / OUTPUT_FRAME_PS_DEN;
            remainder += OUTPUT_FRAME_PS_NUM % OUTPUT_FRAME_PS_DEN;
            if (remainder >= OUTPUT_FRAME_PS_DEN) {
                remainder -= OUTPUT_FRAME_PS_DEN;
                ++t;
            }
        }
        while (!dac_queue_.empty() && dac_queue_.front().at <= t) {
            dac_previous_ = dac_current_;
            dac_current_ = dac_queue_.front();
            dac_queue_.pop_front();
        }
        if (!speaker_) continue;
        // From the previous frame to the current one over the current frame's period.
        const VirtualTime since = t - dac_current_.at;
        int64_t left = dac_current_.left, right = dac_current_.right;
        if (since < dac_current_.period) {
            const int64_t w = int64_t((since << 16) / dac_current_.period);
            left = dac_previous_.left + (((left - dac_previous_.left) * w) >> 16);
            right = dac_previous_.right + (((right - dac_previous_.right) * w) >> 16);
        }
        mix[2 * k] += int32_t((left * gain_left_q16_) >> 16);
        mix[2 * k + 1] += int32_t((right * gain_right_q16_) >> 16);
    }
}

// ---- mixer chip ----------------------------------------------------------------------------

void SoundBlaster::reset_mixer() {
    std::fill(std::begin(mixer_), std::end(mixer_), uint8_t(0));
    mixer_[MIXER_MASTER_VOLUME] = 0xFF;
    mixer_[MIXER_VOICE_VOLUME] = 0xFF;
    mixer_[MIXER_OUTPUT_CONTROL] = 0x00;
    refresh_gains();
}

void SoundBlaster::refresh_gains() {
    const uint8_t master = mixer_[MIXER_MASTER_VOLUME];
    const uint8_t voice = mixer_[MIXER_VOICE_VOLUME];
    gain_left_q16_ =
        int32_t((int64_t(side_gain_q16(master >> 4)) * side_gain_q16(voice >> 4)) >> 16);
    gain_right_q16_ =
        int32_t((int64_t(side_gain_q16(master & 0x0F)) * side_gain_q16(voice & 0x0F)) >> 16);
}

}  // namespace pc
