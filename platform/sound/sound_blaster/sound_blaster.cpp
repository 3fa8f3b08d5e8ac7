#include "platform/sound/sound_blaster/sound_blaster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/chips/dma.h"
#include "platform/machine/machine.h"
#include "platform/chips/pic.h"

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

// A pattern's cycle has at most so many output frames (about 85 ms), and is worked out only
// after so many output frames went by the general rule: rates whose cycle is longer, or
// transfers too short to repay one, are played by the general rule.
constexpr uint64_t PATTERN_MAX_OUTPUTS = 4096;
constexpr uint64_t PATTERN_AFTER_OUTPUTS = 2048;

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

constexpr int32_t dac_level(uint8_t byte) {
    return (int32_t(byte) - 128) * 256;
}

// The DAC's level for each byte, unsigned and signed (the sign bit flipped).
constexpr auto DAC_LEVELS = [] {
    std::array<std::array<int16_t, 256>, 2> levels{};
    for (int b = 0; b < 256; ++b) {
        levels[0][size_t(b)] = int16_t(dac_level(uint8_t(b)));
        levels[1][size_t(b)] = int16_t(dac_level(uint8_t(b ^ 0x80)));
    }
    return levels;
}();

// A weight w (at most 65536) as the 16-bit pair (w & 3, w >> 2), which multiplies like w.
constexpr uint32_t weight_pair(uint32_t w) {
    return (w & 3) | (w >> 2) << 16;
}

#if defined(__SSE2__)
// Two output frames at full volume as 32-bit lanes (left, right, left, right): the level of
// the frame before each, plus floor(rise * w / 65536). DAC levels are multiples of 256, so a
// rise is 256 D with |D| <= 255 and that floor is floor(D w / 256); one multiply-add of the
// 16-bit pair (D, 4D) with (w & 3, w >> 2) gives D w exactly, well inside 32 bits.
__m128i lean_two(uint32_t before0, uint32_t now0, uint32_t before1, uint32_t now1,
                 __m128i weight_pairs) {
    const __m128i before =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(before0)), _mm_cvtsi32_si128(int(before1)));
    const __m128i now =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(now0)), _mm_cvtsi32_si128(int(now1)));
    const __m128i d = _mm_sub_epi16(_mm_srai_epi16(now, 8), _mm_srai_epi16(before, 8));
    const __m128i d_pairs = _mm_unpacklo_epi16(d, _mm_slli_epi16(d, 2));
    const __m128i rise = _mm_srai_epi32(_mm_madd_epi16(d_pairs, weight_pairs), 8);
    const __m128i base = _mm_srai_epi32(_mm_unpacklo_epi16(before, before), 16);
    return _mm_add_epi32(base, rise);
}
#endif

// A period and floor((2^64 - 1) / period), worked out again only when the period changes.
struct Reciprocal {
    VirtualTime period = 0;
    uint64_t value = 0;
    void set(VirtualTime of_period) {
        if (of_period == period) return;
        period = of_period;
        value = ~uint64_t(0) / period;
    }
};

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
    // The DAC starts at its middle, before any frame comes.
    dac_queue_ = {DacFrame{0, 1, 0, 0}, DacFrame{0, 1, 0, 0}, never()};
    dac_head_ = 1;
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
    ++t.clock_number;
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
    t.slots_per_interval = std::max<uint64_t>(1, slots_by(FETCH_INTERVAL));
    t.armed_slot = ~uint64_t(0);
    t.one = stride_of(1);
    t.two = stride_of(2);
    t.interval = stride_of(t.slots_per_interval - 1);
    t.slot_ps_reciprocal = ~uint64_t(0) / t.slot_ps_num;
    t.next = clock_at(1);
}

// The products wrap in 64 bits, but what is left of them is the remainder, below R.
SoundBlaster::SlotClock SoundBlaster::clock_at(uint64_t n) const {
    const VirtualTime ps = slot_time(n);
    return {transfer_.start + ps, n * transfer_.slot_ps_num - ps * transfer_.slot_ps_den};
}

SoundBlaster::SlotStride SoundBlaster::stride_of(uint64_t k) const {
    const VirtualTime ps = slot_time(k);
    return {ps, k * transfer_.slot_ps_num - ps * transfer_.slot_ps_den};
}

// Slots m >= 0 on from the next one come by `now` while r + m * P < (now + 1 - at) * R, for
// the clock's time `at` and remainder r: ceil(D / P) of them, D that difference, which the
// reciprocal of P gives without dividing. A gap too long for 64 bits takes the general rule.
uint64_t SoundBlaster::slots_due(VirtualTime now) const {
    const Transfer& t = transfer_;
    uint64_t d = 0;
    if (__builtin_mul_overflow(now - t.next.at + 1, t.slot_ps_den, &d))
        return slots_come_by(now - t.start) - t.slots_done;
    const uint64_t n = d - t.next.remainder - 1;
    // The estimate falls at most one short of floor(n / P) (as interpolation_weight shows).
    uint64_t q = uint64_t((unsigned __int128)n * t.slot_ps_reciprocal >> 64);
    q += n - q * t.slot_ps_num >= t.slot_ps_num;
    return q + 1;
}

// Slots P / R apart by time t: floor(t * R / P), which is events_by(t, rate_num, rate_den).
uint64_t SoundBlaster::slots_by(VirtualTime t) const {
    return scaled(t, transfer_.slot_ps_den, transfer_.slot_ps_num);
}

// Exactly the slots n >= 1 with slot_time(n) <= t: slots_by can fall one short of the slot
// that slot_time puts exactly at t.
uint64_t SoundBlaster::slots_come_by(VirtualTime t) const {
    const uint64_t n = slots_by(t);
    return slot_time(n + 1) <= t ? n + 1 : n;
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
    // Before the next slot's time nothing is due: most calls end here.
    if (now < t.next.at) return;
    // At the wake's own time the slots due are the one it was armed for (slot times only
    // grow: none after it has come yet).
    const uint64_t due = t.armed_slot != ~uint64_t(0) && now == t.armed_at
                             ? t.armed_slot
                             : t.slots_done + slots_due(now);
    while (t.active && t.slots_done < due) {
        // Never past the block's end, where the interrupt has to come at its own slot.
        const size_t wanted = size_t(std::min<uint64_t>(due - t.slots_done, t.bytes_left));
        size_t got = 0;
        if (const uint8_t* bytes = dma_.take_run(dma_channel_, wanted, got)) {
            take_bytes(bytes, got);
            // A run ends short where the channel masked itself at terminal count (the rest of
            // the slots pass empty) or goes on (the rest comes next time round).
            took(got < wanted && dma_.masked(dma_channel_) ? wanted : got, got);
        } else if (dma_.masked(dma_channel_)) {
            // No DMA answers the card's requests: these slots pass without data.
            t.slots_done = due;
            t.next = clock_at(due + 1);
            break;
        } else {
            take_copied(wanted);
        }
    }
}

// The bytes of a channel that does not hand out straight runs, through a buffer.
void SoundBlaster::take_copied(size_t wanted) {
    uint8_t buffer[512];
    wanted = std::min(wanted, sizeof buffer);
    const size_t got = dma_.read(dma_channel_, buffer, wanted);
    take_bytes(buffer, got);
    took(wanted, got);
}

// `slots` slots passed, `got` of them with bytes; the clock stands at the first slot after
// those bytes.
void SoundBlaster::took(size_t slots, size_t got) {
    Transfer& t = transfer_;
    t.slots_done += slots;
    if (slots != got) t.next = clock_at(t.slots_done + 1);
    t.bytes_left -= uint32_t(got);
    bytes_played_ += got;
    if (t.bytes_left == 0) end_of_block();
}

// Each complete frame goes to the DAC queue at the slot of its last byte; the clock moves on
// over the bytes' slots.
void SoundBlaster::take_bytes(const uint8_t* bytes, size_t count) {
    Transfer& t = transfer_;
    compact_dac_queue();
    // The new frames go where the last one that never comes stands, and it moves behind them.
    const size_t at = dac_queue_.size() - 1;
    const size_t added = t.stereo ? (count + t.have_left) / 2 : count;
    dac_queue_.resize(at + added + 1);
    DacFrame* frame = dac_queue_.data() + at;
    if (count > 0) note_run(t.slots_done + 1, count, dac_dropped_ + at);
    prepare_frame_words();
    // A whole number of picoseconds per slot (every time constant) carries no remainder.
    const bool whole = t.one.remainder == 0;
    if (!t.stereo)
        frame =
            whole ? take_mono<true>(frame, bytes, count) : take_mono<false>(frame, bytes, count);
    else
        frame = whole ? take_stereo<true>(frame, bytes, count)
                      : take_stereo<false>(frame, bytes, count);
    *frame = never();
    drop_oldest_beyond_limit();
}

// A DAC frame's last eight bytes (period, left, right) as one word, for each byte: on the
// left with the period, on the right, and on both sides with the period. Worked out again
// when the period or the samples' sign changes.
void SoundBlaster::prepare_frame_words() {
    const Transfer& t = transfer_;
    const uint64_t key = uint64_t(t.frame_period) << 1 | uint64_t(t.signed_samples);
    if (key == frame_words_key_) return;
    frame_words_key_ = key;
    const uint64_t period = uint32_t(t.frame_period);
    for (size_t b = 0; b < 256; ++b) {
        const uint64_t level = uint16_t(DAC_LEVELS[t.signed_samples][b]);
        frame_words_.left[b] = period | level << 32;
        frame_words_.right[b] = level << 48;
        frame_words_.both[b] = period | level << 32 | level << 48;
    }
}

// Writes frame f from its time and its last eight bytes as one word (see frame_words_).
void SoundBlaster::put_frame(DacFrame* f, VirtualTime at, uint64_t word) {
    static_assert(std::endian::native == std::endian::little && sizeof(DacFrame) == 16 &&
                  offsetof(DacFrame, period) == 8 && offsetof(DacFrame, left) == 12 &&
                  offsetof(DacFrame, right) == 14);
    f->at = at;
    std::memcpy(reinterpret_cast<unsigned char*>(f) + offsetof(DacFrame, period), &word, 8);
}

template <bool WHOLE_PS>
SoundBlaster::DacFrame* SoundBlaster::take_mono(DacFrame* frame, const uint8_t* bytes,
                                                size_t count) {
    Transfer& t = transfer_;
    const uint64_t* const both = frame_words_.both;
    const uint64_t den = t.slot_ps_den;
    const SlotStride one = t.one;
    SlotClock clock = t.next;
    for (const uint8_t* const end = bytes + count; bytes != end; ++bytes, ++frame) {
        put_frame(frame, clock.at, both[*bytes]);
        if constexpr (WHOLE_PS)
            clock.at += one.ps;
        else
            clock.step(one, den);
    }
    t.next = clock;
    return frame;
}

template <bool WHOLE_PS>
SoundBlaster::DacFrame* SoundBlaster::take_stereo(DacFrame* frame, const uint8_t* bytes,
                                                  size_t count) {
    Transfer& t = transfer_;
    const uint64_t* const left = frame_words_.left;
    const uint64_t* const right = frame_words_.right;
    const uint64_t den = t.slot_ps_den;
    const SlotStride one = t.one, two = t.two;
    SlotClock clock = t.next;
    auto step_one = [&] {
        if constexpr (WHOLE_PS)
            clock.at += one.ps;
        else
            clock.step(one, den);
    };
    const uint8_t* const end = bytes + count;
    if (t.have_left && count > 0) {
        put_frame(frame++, clock.at, left[t.left] | right[*bytes++]);
        t.have_left = false;
        step_one();
    }
    // Whole pairs: each frame at the slot of its right byte, the one after the clock's.
    const uint8_t* const pairs_end = bytes + (end - bytes) / 2 * 2;
    if constexpr (WHOLE_PS) {
        VirtualTime right_at = clock.at + one.ps;
        if ((pairs_end - bytes) & 2) {
            put_frame(frame++, right_at, left[bytes[0]] | right[bytes[1]]);
            bytes += 2;
            right_at += two.ps;
        }
        // Two frames a round.
        const VirtualTime four = 2 * two.ps;
        for (; bytes != pairs_end; bytes += 4, frame += 2, right_at += four) {
            put_frame(frame, right_at, left[bytes[0]] | right[bytes[1]]);
            put_frame(frame + 1, right_at + two.ps, left[bytes[2]] | right[bytes[3]]);
        }
        clock.at = right_at - one.ps;
    } else {
        for (; bytes != pairs_end; bytes += 2, ++frame) {
            put_frame(frame, clock.ahead(one, den), left[bytes[0]] | right[bytes[1]]);
            clock.step(two, den);
        }
    }
    if (bytes != end) {
        t.left = *bytes;
        t.have_left = true;
        step_one();
    }
    t.next = clock;
    return frame;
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
                                                   : clock_at(next).at;
    }
    timer_->arm_at(t.armed_at);
}

void SoundBlaster::take_frame(VirtualTime at, uint8_t left, uint8_t right) {
    const uint32_t period = uint32_t(transfer_.frame_period);
    // No run goes on over this frame: the next begins after it.
    regular_from_ = dac_dropped_ + dac_queue_.size();
    ++regular_run_;
    run_next_slot_ = 0;
    dac_queue_.back() = DacFrame{at, period, int16_t(dac_level(left)), int16_t(dac_level(right))};
    dac_queue_.push_back(never());
    drop_oldest_beyond_limit();
}

// Before `count` bytes from slot `first_slot` on are taken, their first frame (if any) to be
// number `sequence`: a run of frames on the regular slots of one slot clock goes on while
// each byte comes in the slot after the last one, or a new one begins.
void SoundBlaster::note_run(uint64_t first_slot, size_t count, uint64_t sequence) {
    if (transfer_.clock_number != run_clock_ || first_slot != run_next_slot_) {
        regular_from_ = sequence;
        ++regular_run_;
        run_clock_ = transfer_.clock_number;
    }
    run_next_slot_ = first_slot + count;
}

// As if each frame had been limited as it came: the oldest ones are reached unheard.
void SoundBlaster::drop_oldest_beyond_limit() {
    if (frames_coming() > DAC_QUEUE_LIMIT) dac_head_ = dac_queue_.size() - 2 - DAC_QUEUE_LIMIT;
}

void SoundBlaster::drop_reached_frames() {
    const size_t gone = dac_head_ - 1;
    dac_queue_.erase(dac_queue_.begin(), dac_queue_.begin() + ptrdiff_t(gone));
    dac_dropped_ += gone;
    dac_head_ = 1;
}

void SoundBlaster::output_changes() const {
    machine_.audio().render_to(machine_.now());
}

void SoundBlaster::render(int32_t* mix, size_t frames) {
    render_into(mix, frames);
}

// The card's signal never leaves 16 bits (every output frame lies between two DAC levels,
// scaled by at most one), so alone it is the output as it is.
bool SoundBlaster::render_alone(int16_t* out, size_t frames) {
    render_into(out, frames);
    return true;
}

// Output frame k hears the last DAC frame that came at or before its time, leaning from the
// frame before over the current one's period. Sample is int32_t to add into a mix, int16_t to
// write the whole output.
template <typename Sample>
void SoundBlaster::render_into(Sample* out, size_t frames) {
    catch_up();
    const DacFrame& current = dac_queue_[dac_head_];
    const DacFrame& before = dac_queue_[dac_head_ - 1];
    // Nothing new and nothing heard: the DAC holds silence (or the speaker is off).
    const bool holding_silence =
        current.left == 0 && current.right == 0 && before.left == 0 && before.right == 0;
    const bool silent = (frames_coming() == 0 && holding_silence) || !speaker_;
    if (silent && std::is_same_v<Sample, int16_t>) std::fill(out, out + 2 * frames, Sample(0));
    if (frames == 0 || (frames_coming() == 0 && silent)) return;
    const uint64_t first = machine_.audio().frames_done();
    if (!speaker_) {
        // Nothing is heard, but the DAC goes on to the frame it holds at the last output frame.
        const VirtualTime last = output_frame_time(first + frames - 1);
        while (dac_queue_[dac_head_ + 1].at <= last) ++dac_head_;
        return;
    }
    if (patterns_on_ && frames_without_pattern_ >= PATTERN_AFTER_OUTPUTS) {
        frames_without_pattern_ = 0;
        build_pattern(first);
    }
    // At full volume (as players leave the mixer) the scaling is the identity.
    const bool full_volume = gain_left_q16_ == 65536 && gain_right_q16_ == 65536;
    if (full_volume ? play_by_pattern<true>(out, frames, first)
                    : play_by_pattern<false>(out, frames, first)) {
        frames_by_pattern_ += frames;
        return;
    }
    frames_without_pattern_ += frames;
    if (full_volume)
        play<true>(out, frames, first);
    else
        play<false>(out, frames, first);
}

// The slot of the current transfer that a frame at `at` would have come in, if any.
bool SoundBlaster::slot_of(VirtualTime at, uint64_t& slot) const {
    const Transfer& t = transfer_;
    if (at <= t.start) return false;
    const VirtualTime since = at - t.start;
    slot = slots_come_by(since);
    return slot >= 1 && slot_time(slot) == since;
}

// Works out the pattern of the current transfer from output frame `first` on, taking the
// newest frame queued, in the run of frames on their regular slots that goes on now.
void SoundBlaster::build_pattern(uint64_t first) {
    OutputPattern& p = pattern_;
    p.ready = false;
    const Transfer& t = transfer_;
    const DacFrame& newest = dac_queue_[dac_queue_.size() - 2];
    uint64_t newest_slot = 0;
    if (!t.active || newest.period != t.frame_period || !slot_of(newest.at, newest_slot)) return;
    // The cycle: T is the least common multiple of the frame and the output frame periods
    // (fractions F = Fn / Fd and O = On / Od in lowest terms: T = lcm(Fn, On)).
    const uint64_t stride = t.stereo ? 2 : 1;
    const uint64_t g = std::gcd(stride * t.slot_ps_num, t.slot_ps_den);
    const uint64_t fn = stride * t.slot_ps_num / g, fd = t.slot_ps_den / g;
    const unsigned __int128 cycle =
        (unsigned __int128)(fn / std::gcd(fn, OUTPUT_FRAME_PS_NUM)) * OUTPUT_FRAME_PS_NUM;
    const unsigned __int128 outputs = cycle / OUTPUT_FRAME_PS_NUM * OUTPUT_FRAME_PS_DEN;
    if (outputs > PATTERN_MAX_OUTPUTS) return;
    const uint64_t cycle_frames = uint64_t(cycle / fn) * fd;
    // The frame on the transfer's slots current at output frame `first`.
    const VirtualTime first_t = output_frame_time(first);
    uint64_t slot = 0;
    if (first_t <= t.start) return;
    slot = slots_come_by(first_t - t.start);
    if (stride == 2 && ((slot ^ newest_slot) & 1)) --slot;
    if (slot < 1 || slot > newest_slot) return;
    const uint64_t newest_sequence = dac_dropped_ + dac_queue_.size() - 2;
    if (newest_sequence < regular_from_) return;
    const uint64_t behind = (newest_slot - slot) / stride;
    if (behind > newest_sequence) return;

    p.run = regular_run_;
    p.anchor_output_frame = first;
    p.anchor_sequence = newest_sequence - behind;
    p.anchor_at = t.start + slot_time(slot);
    p.period = uint32_t(t.frame_period);
    p.cycle_frames = cycle_frames;
    p.cycle_outputs = uint64_t(outputs);
    p.frame_at.resize(cycle_frames + 1);
    SteppedQuotient frame_clock(slot, t.slot_ps_num, t.slot_ps_den, stride);
    const VirtualTime first_slot_time = frame_clock.value();
    for (uint64_t m = 0; m <= cycle_frames; ++m, frame_clock.next())
        p.frame_at[m] = frame_clock.value() - first_slot_time;
    p.frame_of.resize(p.cycle_outputs);
    p.weight.resize(p.cycle_outputs);
    p.weight_pairs.resize(2 * p.cycle_outputs);
    SteppedQuotient output_clock(first, OUTPUT_FRAME_PS_NUM, OUTPUT_FRAME_PS_DEN);
    uint64_t j = 0;
    for (uint64_t i = 0; i < p.cycle_outputs; ++i, output_clock.next()) {
        const VirtualTime since_anchor = output_clock.value() - first_t;
        const VirtualTime offset = first_t - p.anchor_at;
        while (j < cycle_frames && p.frame_at[j + 1] <= since_anchor + offset) ++j;
        const VirtualTime since = since_anchor + offset - p.frame_at[j];
        p.frame_of[i] = uint32_t(j);
        p.weight[i] = since < p.period ? uint32_t((since << 16) / p.period) : 65536;
        p.weight_pairs[2 * i] = p.weight_pairs[2 * i + 1] = weight_pair(p.weight[i]);
    }
    p.ready = true;
}

// One output frame: `w` / 65536 of the way from the frame before to frame f, scaled.
template <bool FULL_VOLUME, typename Sample>
void SoundBlaster::hear(Sample* out, const DacFrame& before, const DacFrame& f, int64_t w,
                        int64_t gain_left, int64_t gain_right) {
    int64_t left = before.left + (((int64_t(f.left) - before.left) * w) >> 16);
    int64_t right = before.right + (((int64_t(f.right) - before.right) * w) >> 16);
    if constexpr (!FULL_VOLUME) {
        left = (left * gain_left) >> 16;
        right = (right * gain_right) >> 16;
    }
    if constexpr (std::is_same_v<Sample, int16_t>) {
        out[0] = int16_t(left);
        out[1] = int16_t(right);
    } else {
        out[0] += int32_t(left);
        out[1] += int32_t(right);
    }
}

#if defined(__SSE2__)
template <typename Sample>
void SoundBlaster::hear_four(Sample* out, const DacFrame* queue, size_t cycle_first,
                             const uint32_t* frame_of, const uint32_t* weight_pairs) {
    // A frame's left and right levels side by side, as one word.
    const auto levels = [](const DacFrame& f) {
        static_assert(offsetof(DacFrame, right) == offsetof(DacFrame, left) + sizeof f.left);
        uint32_t word;
        std::memcpy(&word, &f.left, sizeof word);
        return word;
    };
    // Indices, as the plain loop takes them: the cycle's first frame may have left the queue.
    const DacFrame *f0 = queue + (cycle_first + frame_of[0]),
                   *f1 = queue + (cycle_first + frame_of[1]);
    const DacFrame *f2 = queue + (cycle_first + frame_of[2]),
                   *f3 = queue + (cycle_first + frame_of[3]);
    const __m128i low = lean_two(levels(f0[-1]), levels(*f0), levels(f1[-1]), levels(*f1),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight_pairs)));
    const __m128i high =
        lean_two(levels(f2[-1]), levels(*f2), levels(f3[-1]), levels(*f3),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight_pairs + 4)));
    if constexpr (std::is_same_v<Sample, int16_t>) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(low, high));
    } else {
        __m128i* const mix = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(mix, _mm_add_epi32(_mm_loadu_si128(mix), low));
        _mm_storeu_si128(mix + 1, _mm_add_epi32(_mm_loadu_si128(mix + 1), high));
    }
}
#endif

// Output frames first.. by the pattern, if the frames they hear, and the ones after those,
// are the pattern's: then the general rule would give the same. Returns false otherwise.
template <bool FULL_VOLUME, typename Sample>
bool SoundBlaster::play_by_pattern(Sample* out, size_t frames, uint64_t first) {
    const OutputPattern& p = pattern_;
    if (!p.ready || !patterns_on_ || first < p.anchor_output_frame) return false;
    const uint64_t K = p.cycle_outputs, M = p.cycle_frames;
    const uint64_t from_anchor = first - p.anchor_output_frame;
    const uint64_t last = from_anchor + frames - 1;
    // Sequence numbers of the frames heard by the first and the last output frame.
    const uint64_t first_heard =
        p.anchor_sequence + from_anchor / K * M + p.frame_of[from_anchor % K];
    const uint64_t last_heard = p.anchor_sequence + last / K * M + p.frame_of[last % K];
    const uint64_t head = dac_dropped_ + dac_head_;
    const uint64_t end = dac_dropped_ + dac_queue_.size() - 1;  // the one that never comes
    // The frames heard must lie in the run the pattern was made for, and the one after the
    // last either in it too or not yet come.
    if (p.run != regular_run_ || first_heard < std::max(head, regular_from_) || last_heard >= end)
        return false;
    const int64_t gain_left = gain_left_q16_, gain_right = gain_right_q16_;
    uint64_t i = from_anchor % K;
    // Index of the cycle's first frame (it may have left the queue: the sum wraps back).
    size_t cycle_first = size_t(first_heard - p.frame_of[i] - dac_dropped_);
    const DacFrame* const queue = dac_queue_.data();
    const uint32_t* const frame_of = p.frame_of.data();
    const uint32_t* const weight = p.weight.data();
    [[maybe_unused]] const uint32_t* const weight_pairs = p.weight_pairs.data();
    // Up to the end of each cycle, then on from the next cycle's first frame.
    for (size_t k = 0; k < frames;) {
        const size_t run = size_t(std::min<uint64_t>(frames - k, K - i));
        const uint64_t run_end = i + run;
#if defined(__SSE2__)
        if constexpr (FULL_VOLUME) {
            for (; i + 4 <= run_end; i += 4, k += 4)
                hear_four(out + 2 * k, queue, cycle_first, frame_of + i, weight_pairs + 2 * i);
        }
#endif
        for (; i < run_end; ++i, ++k) {
            const size_t f = cycle_first + frame_of[i];
            hear<FULL_VOLUME>(out + 2 * k, queue[f - 1], queue[f], weight[i], gain_left,
                              gain_right);
        }
        if (i == K) {
            i = 0;
            cycle_first += M;
        }
    }
    dac_head_ = size_t(last_heard - dac_dropped_);
    return true;
}

// Output frames first.. : each hears the last frame that came at or before its time. The
// head moves on to the frame current at the last one.
template <bool FULL_VOLUME, typename Sample>
void SoundBlaster::play(Sample* out, size_t frames, uint64_t first) {
    // Output frame k's time, stepped like the card's byte slots.
    SteppedQuotient clock(first, OUTPUT_FRAME_PS_NUM, OUTPUT_FRAME_PS_DEN);
    const int64_t gain_left = gain_left_q16_, gain_right = gain_right_q16_;
    const DacFrame* current = dac_queue_.data() + dac_head_;
    Reciprocal reciprocal;
    reciprocal.set(current->period);
    for (size_t k = 0; k < frames; ++k, clock.next()) {
        const VirtualTime t = clock.value();
        // Faster cards bring more than one frame per output frame.
        if (current[1].at <= t) {
            do ++current;
            while (current[1].at <= t);
            reciprocal.set(current->period);
        }
        // From the previous frame to the current one over the current frame's period; a
        // whole weight past it (or before it, for a frame the queue limit pushed in early).
        const VirtualTime since = t - current->at;
        const int64_t w = since < current->period
                              ? interpolation_weight(since, current->period, reciprocal.value)
                              : 65536;
        hear<FULL_VOLUME>(out + 2 * k, current[-1], *current, w, gain_left, gain_right);
    }
    dac_head_ = size_t(current - dac_queue_.data());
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
