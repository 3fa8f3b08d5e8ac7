#include "platform/sound/sound_blaster/dsp.h"

#include <algorithm>
#include <utility>

#include "platform/chips/dma.h"
#include "platform/sound/sound_blaster/mixer_chip.h"
#include "platform/sound/sound_blaster/output.h"

namespace pc::sb {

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

}  // namespace

Dsp::Dsp(const DeviceContext& context, Dma& dma, uint8_t dma_channel, InterruptLine irq,
         uint16_t version, Output& output, const MixerChip& mixer)
    : timeline_(context.timeline),
      audio_(context.audio),
      dma_(dma),
      dma_channel_(dma_channel),
      irq_(std::move(irq)),
      version_(version),
      output_(output),
      mixer_(mixer),
      timer_(&timeline_.add_timer([this] {
          catch_up();
          rearm();
      })) {
    speaker_ = version_ >= VERSION_4;
    dma_.add_catch_up([this] { catch_up(); });
}

Dsp::~Dsp() {
    timeline_.remove_timer(*timer_);
}

// ---- ports ---------------------------------------------------------------------------------

uint8_t Dsp::read_data() {
    // With nothing new to give, the DSP's latch shows the last byte again.
    if (answer_ready()) {
        last_read_ = answers_.front().value;
        answers_.pop_front();
    }
    return last_read_;
}

uint8_t Dsp::write_status() const {
    return uint8_t((timeline_.now() < busy_until_ ? 0x80 : 0x00) | 0x7F);
}

uint8_t Dsp::read_status() {
    irq_line_high_ = false;  // the 8-bit interrupt is acknowledged by this read
    return uint8_t((answer_ready() ? 0x80 : 0x00) | 0x7F);
}

void Dsp::write(uint8_t value) {
    // In reset, and during a high-speed transfer, the DSP does not listen.
    if (in_reset_ || (transfer_.active && transfer_.high_speed)) return;
    busy_until_ = timeline_.now() + BYTE_BUSY_TIME;
    dsp_byte(value);
}

// ---- commands ------------------------------------------------------------------------------

void Dsp::reset_line(uint8_t value) {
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
        // The DAC returns to its middle.
        output_.compact_queue();
        output_.take_frame(timeline_.now(), uint32_t(transfer_.frame_period), 0x80, 0x80);
    } else if (!asserted && in_reset_) {
        in_reset_ = false;
        answers_.push_back({RESET_ANSWER, timeline_.now() + RESET_ANSWER_DELAY});
    }
}

void Dsp::answer(uint8_t value) {
    answers_.push_back({value, timeline_.now() + BYTE_BUSY_TIME});
}

bool Dsp::answer_ready() const {
    return !answers_.empty() && answers_.front().ready_at <= timeline_.now();
}

uint8_t Dsp::parameters_of(uint8_t command) const {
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

void Dsp::dsp_byte(uint8_t value) {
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

void Dsp::run_command() {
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
            start_transfer(uint32_t(length_field) + 1, false, false, mixer_.stereo());
            return;
        case CMD_BLOCK_SIZE:
            block_length_field_ = length_field;
            return;
        case CMD_HIGH_SPEED_AUTO:
        case CMD_HIGH_SPEED_SINGLE:
            start_transfer(uint32_t(block_length_field_) + 1, command_ == CMD_HIGH_SPEED_AUTO, true,
                           mixer_.stereo());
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

void Dsp::set_time_constant(uint8_t value) {
    time_constant_ = value;
    rate_hz_ = 0;
    if (transfer_.active) restart_slot_clock();
}

void Dsp::set_rate_hz(uint16_t rate_hz) {
    rate_hz_ = std::clamp(rate_hz, RATE_MIN_HZ, RATE_MAX_HZ);
    if (transfer_.active) restart_slot_clock();
}
// The byte clock starts over from now at the rate in force.
void Dsp::restart_slot_clock() {
    Transfer& t = transfer_;
    if (rate_hz_ != 0)
        // 41h gives frames per second.
        t.restart_clock(timeline_.now(), uint64_t(rate_hz_) * (t.stereo ? 2 : 1), 1);
    else
        // The time constant gives bytes per second, whatever the number of channels.
        t.restart_clock(timeline_.now(), TIME_CONSTANT_CLOCK_HZ, 256 - uint64_t(time_constant_));
}

void Dsp::start_transfer(uint32_t length_bytes, bool auto_initialise, bool high_speed,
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

void Dsp::stop_transfer() {
    transfer_.active = false;
    transfer_.paused = false;
    transfer_.high_speed = false;
    timer_->disarm();
}

// ---- transfer ------------------------------------------------------------------------------

void Dsp::catch_up() {
    Transfer& t = transfer_;
    if (!t.active || t.paused) return;
    const VirtualTime now = timeline_.now();
    // Before the next slot's time nothing is due: most calls end here.
    if (now < t.next.at) return;
    // At the wake's own time the slots due are the one it was armed for (slot times only
    // grow: none after it has come yet).
    const uint64_t due = t.armed_slot != ~uint64_t(0) && now == t.armed_at
                             ? t.armed_slot
                             : t.slots_done + t.slots_due(now);
    while (t.active && t.slots_done < due) {
        // Never past the block's end, where the interrupt has to come at its own slot.
        const size_t wanted = size_t(std::min<uint64_t>(due - t.slots_done, t.bytes_left));
        size_t got = 0;
        if (const uint8_t* bytes = dma_.take_run(dma_channel_, wanted, got)) {
            output_.take_bytes(t, bytes, got);
            // A run ends short where the channel masked itself at terminal count (the rest of
            // the slots pass empty) or goes on (the rest comes next time round).
            took(got < wanted && dma_.masked(dma_channel_) ? wanted : got, got);
        } else if (dma_.masked(dma_channel_)) {
            // No DMA answers the card's requests: these slots pass without data.
            t.slots_done = due;
            t.next = t.clock_at(due + 1);
            break;
        } else {
            take_copied(wanted);
        }
    }
}

// The bytes of a channel that does not hand out straight runs, through a buffer.
void Dsp::take_copied(size_t wanted) {
    uint8_t buffer[512];
    wanted = std::min(wanted, sizeof buffer);
    const size_t got = dma_.read(dma_channel_, buffer, wanted);
    output_.take_bytes(transfer_, buffer, got);
    took(wanted, got);
}

// `slots` slots passed, `got` of them with bytes; the clock stands at the first slot after
// those bytes.
void Dsp::took(size_t slots, size_t got) {
    Transfer& t = transfer_;
    t.slots_done += slots;
    if (slots != got) t.next = t.clock_at(t.slots_done + 1);
    t.bytes_left -= uint32_t(got);
    bytes_played_ += got;
    if (t.bytes_left == 0) end_of_block();
}

// The interrupt line rises (if the last interrupt was acknowledged); auto-initialise goes on.
void Dsp::end_of_block() {
    blocks_ended_ += 1;
    if (!irq_line_high_) {
        irq_line_high_ = true;
        irq_.raise();
    }
    if (transfer_.auto_initialise)
        transfer_.bytes_left = transfer_.block_bytes;
    else
        stop_transfer();
}
void Dsp::rearm() {
    Transfer& t = transfer_;
    if (!t.active || t.paused) {
        timer_->disarm();
        return;
    }
    const uint64_t slots = std::min<uint64_t>(t.slots_per_interval, t.bytes_left);
    const uint64_t next = t.slots_done + slots;
    if (next != t.armed_slot) {
        t.armed_slot = next;
        // A whole interval on from the clock's slot is a stride known since it started.
        t.armed_at = slots == t.slots_per_interval ? t.next.ahead(t.interval, t.slot_ps_den)
                                                   : t.clock_at(next).at;
    }
    timer_->arm_at(t.armed_at);
}

void Dsp::output_changes() const {
    audio_.render_to(timeline_.now());
}

}  // namespace pc::sb
