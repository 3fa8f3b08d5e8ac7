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

// floor((since << 16) / period) for since < period, by a multiply with the period's
// reciprocal r = floor((2^64 - 1) / period): r >= (2^64 - period) / period, so the estimate
// n * r / 2^64 is above n / period - 1 for any n below 2^64, at most one below the quotient.
int64_t interpolation_weight(VirtualTime since, VirtualTime period, uint64_t reciprocal) {
    const uint64_t n = since << 16;
    uint64_t q = uint64_t((unsigned __int128)n * reciprocal >> 64);
    q += n - q * period >= period;
    return int64_t(q);
}

VirtualTime output_frame_time(uint64_t k) {
    return scaled(k, OUTPUT_FRAME_PS_NUM, OUTPUT_FRAME_PS_DEN);
}

int32_t dac_level(uint8_t byte) {
    return (int32_t(byte) - 128) * 256;
}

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
        compact_dac_queue();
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

// Slots P / R apart by time t: floor(t * R / P), which is events_by(t, rate_num, rate_den).
uint64_t SoundBlaster::slots_by(VirtualTime t) const {
    return scaled(t, transfer_.slot_ps_den, transfer_.slot_ps_num);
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
    // The slots by `elapsed` at the reduced rate (as events_by counts them, in 64 bits while
    // the product fits); this can fall one short of the slot that slot_time puts exactly at
    // `elapsed`.
    uint64_t due = slots_by(elapsed);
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
        take_bytes(bytes, got, t.slots_done + 1);
        // Slots the DMA did not answer (it masked itself at terminal count) pass empty.
        t.slots_done += wanted;
        t.bytes_left -= uint32_t(got);
        bytes_played_ += got;
        if (t.bytes_left == 0) end_of_block();
    }
}

// Each complete frame goes to the DAC queue at the slot of its last byte.
void SoundBlaster::take_bytes(const uint8_t* bytes, size_t count, uint64_t first_slot) {
    Transfer& t = transfer_;
    SteppedQuotient clock(first_slot, t.slot_ps_num, t.slot_ps_den);
    const uint8_t flip = t.signed_samples ? 0x80 : 0x00;
    const VirtualTime start = t.start, period = t.frame_period;
    compact_dac_queue();
    const size_t queued = dac_queue_.size();
    dac_queue_.resize(queued + (t.stereo ? (count + t.have_left) / 2 : count));
    DacFrame* frame = dac_queue_.data() + queued;
    if (!t.stereo) {
        for (size_t i = 0; i < count; ++i, clock.next()) {
            const int32_t level = dac_level(bytes[i] ^ flip);
            *frame++ = DacFrame{start + clock.value(), period, level, level};
        }
    } else {
        size_t i = 0;
        if (t.have_left && count > 0) {
            *frame++ = DacFrame{start + clock.value(), period, dac_level(t.left),
                                dac_level(bytes[0] ^ flip)};
            t.have_left = false;
            i = 1;
            clock.next();
        }
        // Whole pairs: each frame at the slot of its right byte, two slots on from the last.
        if (i + 1 < count) {
            SteppedQuotient pairs(first_slot + i + 1, t.slot_ps_num, t.slot_ps_den, 2);
            for (; i + 1 < count; i += 2, pairs.next())
                *frame++ = DacFrame{start + pairs.value(), period, dac_level(bytes[i] ^ flip),
                                    dac_level(bytes[i + 1] ^ flip)};
        }
        if (i < count) {
            t.left = bytes[i] ^ flip;
            t.have_left = true;
        }
    }
    // As if each frame had been limited as it came: the oldest ones are reached unheard.
    while (dac_queue_.size() - dac_head_ > DAC_QUEUE_LIMIT) next_dac_frame();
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
    const uint64_t per_interval = std::max<uint64_t>(1, slots_by(FETCH_INTERVAL));
    const uint64_t next = t.slots_done + std::min<uint64_t>(per_interval, t.bytes_left);
    timer_->arm_at(t.start + slot_time(next));
}

void SoundBlaster::take_frame(VirtualTime at, uint8_t left, uint8_t right) {
    dac_queue_.push_back(DacFrame{at, transfer_.frame_period, dac_level(left), dac_level(right)});
    if (dac_queue_.size() - dac_head_ > DAC_QUEUE_LIMIT) next_dac_frame();
}

void SoundBlaster::compact_dac_queue() {
    if (dac_head_ == dac_queue_.size()) {
        // Everything queued has been reached: start the vector over.
        dac_queue_.clear();
        dac_head_ = 0;
    } else if (dac_head_ >= DAC_QUEUE_LIMIT) {
        // Keeps the vector bounded when nobody renders for long.
        dac_queue_.erase(dac_queue_.begin(), dac_queue_.begin() + ptrdiff_t(dac_head_));
        dac_head_ = 0;
    }
}

void SoundBlaster::next_dac_frame() {
    dac_previous_ = dac_current_;
    dac_current_ = dac_queue_[dac_head_++];
}

void SoundBlaster::output_changes() const {
    machine_.audio().render_to(machine_.now());
}

// Output frame k hears the last DAC frame that came at or before its time, leaning from the
// frame before over the current one's period.
void SoundBlaster::render(int32_t* mix, size_t frames) {
    catch_up();
    // Nothing new and nothing heard: the DAC holds silence (or the speaker is off).
    const bool holding_silence = dac_current_.left == 0 && dac_current_.right == 0 &&
                                 dac_previous_.left == 0 && dac_previous_.right == 0;
    const bool queue_empty = dac_head_ == dac_queue_.size();
    if (queue_empty && (!speaker_ || holding_silence)) return;
    if (frames == 0) return;
    const uint64_t first = machine_.audio().frames_done();
    if (!speaker_) {
        // Nothing is heard, but the DAC goes on to the frame it holds at the last output frame.
        const VirtualTime last = output_frame_time(first + frames - 1);
        while (dac_head_ < dac_queue_.size() && dac_queue_[dac_head_].at <= last) next_dac_frame();
        return;
    }
    build_lane();
    const LaneFrame* const lane = lane_.data();
    // At full volume (as players leave the mixer) the scaling is the identity.
    const bool full_volume = gain_left_q16_ == 65536 && gain_right_q16_ == 65536;
    const LaneFrame* current = full_volume ? play_lane<true>(lane, mix, frames, first)
                                           : play_lane<false>(lane, mix, frames, first);
    if (const size_t j = size_t(current - lane); j > 0) {
        dac_previous_ = j == 1 ? dac_current_ : dac_queue_[dac_head_ + j - 2];
        dac_current_ = dac_queue_[dac_head_ + j - 1];
        dac_head_ += j;
    }
}

// Output frames first.. of the lane: each hears the last frame that came at or before its
// time. Returns the frame current at the last one.
template <bool FULL_VOLUME>
const SoundBlaster::LaneFrame* SoundBlaster::play_lane(const LaneFrame* current, int32_t* mix,
                                                       size_t frames, uint64_t first) const {
    // Output frame k's time, stepped like the card's byte slots.
    SteppedQuotient clock(first, OUTPUT_FRAME_PS_NUM, OUTPUT_FRAME_PS_DEN);
    const int64_t gain_left = gain_left_q16_, gain_right = gain_right_q16_;
    for (size_t k = 0; k < frames; ++k, clock.next()) {
        const VirtualTime t = clock.value();
        // Faster cards bring more than one frame per output frame.
        current += current[1].at <= t;
        while (current[1].at <= t) ++current;
        // From the previous frame to the current one over the current frame's period; a
        // whole weight past it (or before it, for a frame the queue limit pushed in early).
        const VirtualTime since = t - current->at;
        const int64_t w = since < current->period
                              ? interpolation_weight(since, current->period, current->reciprocal)
                              : 65536;
        const int64_t left = current->from_left + ((current->rise_left * w) >> 16);
        const int64_t right = current->from_right + ((current->rise_right * w) >> 16);
        if constexpr (FULL_VOLUME) {
            mix[2 * k] += int32_t(left);
            mix[2 * k + 1] += int32_t(right);
        } else {
            mix[2 * k] += int32_t((left * gain_left) >> 16);
            mix[2 * k + 1] += int32_t((right * gain_right) >> 16);
        }
    }
    return current;
}

// The current frame and those still to come, each with what the output needs of it, and a
// last one that never comes: the output steps through them by index, with no copying of
// frames and no unforeseeable branch per output frame.
void SoundBlaster::build_lane() {
    lane_.clear();
    auto add = [this](const DacFrame& before, const DacFrame& frame) {
        reciprocal_.set(frame.period);
        lane_.push_back(LaneFrame{frame.at, frame.period, reciprocal_.value, before.left,
                                  before.right, int64_t(frame.left) - before.left,
                                  int64_t(frame.right) - before.right});
    };
    add(dac_previous_, dac_current_);
    const DacFrame* before = &dac_current_;
    for (size_t i = dac_head_; i < dac_queue_.size(); ++i) {
        add(*before, dac_queue_[i]);
        before = &dac_queue_[i];
    }
    lane_.push_back(LaneFrame{~VirtualTime(0), 1, 0, 0, 0, 0, 0});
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
