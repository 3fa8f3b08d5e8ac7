#include "platform/sound/gf1/gf1.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/chips/dma.h"
#include "platform/sound/gf1/gf1_registers.h"
#include "platform/sound/gf1/gf1_steady.h"

namespace pc {

using namespace gf1;

namespace {

// When the PC side does not serve the request, the card asks again less often.
constexpr uint32_t DMA_IDLE_CYCLES = 64;

// The card's DMA latch code names the PC's channel: 1, 3, 5, 6, 7; 0 = no DMA.
constexpr int8_t DMA_CHANNEL_FOR_CODE[8] = {-1, 1, 3, 5, 6, 7, -1, -1};

// Register value (20-bit address, 9-bit fraction in two halves) and the internal position.
uint32_t with_high_half(uint32_t position, uint16_t value) {
    const uint32_t low_part = position & ((0x7Fu << FRACTION_BITS) | 0x3FF);
    return low_part | (uint32_t(value & 0x1FFF) << (7 + FRACTION_BITS));
}
uint32_t with_low_half(uint32_t position, uint16_t value) {
    const uint32_t high_part = position & ~((0x7Fu << FRACTION_BITS) | 0x3FF);
    return high_part | (uint32_t((value >> 9) & 0x7F) << FRACTION_BITS) |
           (uint32_t(value & 0x1FF) << 1);
}
uint16_t high_half(uint32_t position) {
    return uint16_t((position >> (7 + FRACTION_BITS)) & 0x1FFF);
}
uint16_t low_half(uint32_t position) {
    return uint16_t((((position >> FRACTION_BITS) & 0x7F) << 9) | ((position >> 1) & 0x1FF));
}

// Voice registers 01h-05h and 09h-0Bh (written at n, read at 80h + n) and the DMA start and
// DRAM addresses 42h and 43h are 16 bits wide; the rest take one byte.
bool is_16_bit_register(uint8_t reg) {
    if (reg == 0x42 || reg == 0x43) return true;
    const uint8_t voice_reg = uint8_t(reg & 0x7F);
    if (voice_reg >= 0x10) return false;
    constexpr uint16_t WIDE_VOICE_REGISTERS = 0x0E3E;
    return (WIDE_VOICE_REGISTERS >> voice_reg) & 1;
}

}  // namespace

Gf1::Gf1(const DeviceContext& context, Dma* dma, uint16_t port_base)
    : timeline_(context.timeline),
      audio_(context.audio),
      dma_(dma),
      base_(port_base),
      low_ports_(context.bus, port_base, 0x10, *this),
      high_ports_(context.bus, uint16_t(port_base + HIGH_BLOCK), 0x08, *this),
      revision_port_(context.bus, uint16_t(port_base + BOARD_REVISION), 1, *this),
      dram_(zeroed_block<uint8_t>(DRAM_BYTES)) {
    dma_timer_ = &timeline_.add_timer([this] { dma_cycle(); });
    output_frames_done_ = audio_.frames_done();
    frames_base_time_ = timeline_.now();
    audio_.attach(this);
}

Gf1::~Gf1() {
    audio_.detach(this);
    timeline_.remove_timer(*dma_timer_);
}

void Gf1::reset_state() {
    voices_.fill(Voice{});
    maybe_moving_ = 0;
    dma_control_ = 0;
    dma_timer_->disarm();
    dma_terminal_count_ = false;
    timer_control_ = 0;
    sampling_control_ = 0;
    set_active_voices(0xCD);
}

// ---- ports --------------------------------------------------------------------------------

uint8_t Gf1::read8(uint16_t port) {
    switch (port_offset(port)) {
        case IRQ_STATUS:
            return 0x00;  // nothing pending: the card raises no interrupts
        case VOICE_SELECT:
            return voice_select_;
        case REGISTER_SELECT:
            return register_select_;
        case DATA_LOW:
            return read_register(register_select_, false);
        case DATA_HIGH:
            return read_register(register_select_, true);
        case DRAM_DATA:
            return dram_[dram_address()];
        case BOARD_REVISION:
            return NO_CODEC_REVISION;
        default:
            return 0xFF;
    }
}

void Gf1::write8(uint16_t port, uint8_t value) {
    switch (port_offset(port)) {
        case MIX_CONTROL:
            render_up_to_now();
            mix_control_ = value;
            break;
        case LATCH:
            // With the register control set, base + 0Bh reaches other board registers.
            if (register_control_ != 0) break;
            if (mix_control_ & MIX_IRQ_LATCH_SELECT)
                irq_latch_ = value;
            else
                dma_latch_ = value;
            break;
        case REGISTER_CONTROL:
            register_control_ = value;
            break;
        case VOICE_SELECT:
            voice_select_ = value & (VOICE_COUNT - 1);
            break;
        case REGISTER_SELECT:
            register_select_ = value;
            break;
        case DATA_LOW:
            data_low_ = value;
            break;
        case DATA_HIGH:
            write_register(register_select_, value);
            break;
        case DRAM_DATA:
            write_dram(dram_address(), value);
            break;
        default:
            break;
    }
}

// 16-bit registers take the low byte at 104h and are written when the high byte arrives at
// 105h; 8-bit registers take the byte at 105h.
void Gf1::write_register(uint8_t reg, uint8_t value) {
    const uint16_t word = uint16_t(value << 8 | data_low_);
    if (reg == 0x4C) {
        render_up_to_now();
        reset_ = value;
        // Held in reset, the synthesiser forgets its voices; sample memory keeps its data.
        if (!(value & RESET_RUN)) reset_state();
        return;
    }
    switch (reg) {
        case 0x0E:
            render_up_to_now();
            set_active_voices(value);
            return;
        case 0x41:
            dma_control_ = value;
            if ((value & DMA_ENABLE) && !(value & DMA_FROM_CARD))
                start_dma();
            else
                dma_timer_->disarm();
            return;
        case 0x42:
            dma_start_ = word;
            return;
        case 0x43:
            dram_address_ = (dram_address_ & 0xF0000) | word;
            return;
        case 0x44:
            dram_address_ = (dram_address_ & 0x0FFFF) | (uint32_t(value & 0x0F) << 16);
            return;
        case 0x45:
            timer_control_ = value;
            return;
        case 0x49:
            sampling_control_ = value;
            return;
        default:
            break;
    }
    if (reg > 0x0D) return;
    render_up_to_now();
    Voice& v = voices_[voice_select_];
    maybe_moving_ |= 1u << voice_select_;
    switch (reg) {
        case 0x00:
            v.control = value;
            break;
        case 0x01:
            v.frequency = word;
            break;
        case 0x02:
            v.loop_start = with_high_half(v.loop_start, word);
            break;
        case 0x03:
            v.loop_start = with_low_half(v.loop_start, word);
            break;
        case 0x04:
            v.end = with_high_half(v.end, word);
            break;
        case 0x05:
            v.end = with_low_half(v.end, word);
            break;
        case 0x06:
            v.ramp_rate = value;
            break;
        case 0x07:
            v.ramp_start = value;
            break;
        case 0x08:
            v.ramp_end = value;
            break;
        case 0x09:
            v.volume = word & 0xFFF0;
            break;
        case 0x0A:
            v.position = with_high_half(v.position, word);
            break;
        case 0x0B:
            v.position = with_low_half(v.position, word);
            break;
        case 0x0C:
            v.pan = value & 0x0F;
            break;
        case 0x0D:
            v.ramp_control = value;
            v.ramp_wait = 0;
            break;
        default:
            break;
    }
}

uint8_t Gf1::read_register(uint8_t reg, bool high_byte) {
    uint16_t value = 0xFFFF;
    if (reg == 0x41) {
        value = uint8_t((dma_control_ & ~DMA_TERMINAL_COUNT_READ) |
                        (dma_terminal_count_ ? DMA_TERMINAL_COUNT_READ : 0));
        if (high_byte) dma_terminal_count_ = false;  // the read acknowledges
    } else if (reg == 0x49) {
        value = sampling_control_;
    } else if (reg == 0x4C) {
        value = reset_;
    } else if (reg == 0x8E) {
        value = active_voices_register_;
    } else if (reg == 0x8F) {
        value = uint8_t(0xE0 | voice_select_);  // bits 7 and 6 set: no voice interrupt
    } else if (reg >= 0x80 && reg <= 0x8D) {
        render_up_to_now();
        const Voice& v = voices_[voice_select_];
        switch (reg) {
            case 0x80:
                value = v.control;
                break;
            case 0x81:
                value = v.frequency;
                break;
            case 0x82:
                value = high_half(v.loop_start);
                break;
            case 0x83:
                value = low_half(v.loop_start);
                break;
            case 0x84:
                value = high_half(v.end);
                break;
            case 0x85:
                value = low_half(v.end);
                break;
            case 0x86:
                value = v.ramp_rate;
                break;
            case 0x87:
                value = v.ramp_start;
                break;
            case 0x88:
                value = v.ramp_end;
                break;
            case 0x89:
                value = v.volume;
                break;
            case 0x8A:
                value = high_half(v.position);
                break;
            case 0x8B:
                value = low_half(v.position);
                break;
            case 0x8C:
                value = v.pan;
                break;
            case 0x8D:
                value = v.ramp_control;
                break;
            default:
                break;
        }
    }
    if (is_16_bit_register(reg)) return high_byte ? uint8_t(value >> 8) : uint8_t(value);
    return high_byte ? uint8_t(value) : 0xFF;
}

// The output rate follows the number of active voices, at least 14 of them.
void Gf1::set_active_voices(uint8_t value) {
    active_voices_register_ = value;
    uint8_t voices = uint8_t((value & 0x1F) + 1);
    if (voices < MIN_ACTIVE_VOICES) voices = MIN_ACTIVE_VOICES;
    if (voices == active_voices_ && frames_generated_ > 0) return;
    const int64_t newest = int64_t(frames_generated_) - 1;
    held_frame_ =
        frames_generated_ ? frame_at(newest, newest + 1 - int64_t(HISTORY)) : StereoFrame{};
    active_voices_ = voices;
    frames_base_time_ = timeline_.now();
    frames_generated_ = 0;
}

// ---- DMA ------------------------------------------------------------------------------------

// The start register holds the card address / 16; towards a 16-bit channel the card keeps
// bits 19-18 and takes the rest as word units.
void Gf1::start_dma() {
    if (dma_control_ & DMA_16_BIT_CHANNEL)
        dma_address_ = (uint32_t(dma_start_ & 0xC000) << 4) | (uint32_t(dma_start_ & 0x3FFF) << 5);
    else
        dma_address_ = uint32_t(dma_start_) << 4;
    dma_terminal_count_ = false;
    // Without a channel in the DMA latch the card's request goes nowhere.
    if (DMA_CHANNEL_FOR_CODE[dma_latch_ & 7] < 0 || !dma_) return;
    dma_timer_->arm_at(timeline_.now() + DMA_CYCLE);
}

// One transfer unit from the PC's channel into sample memory. The card's address counter
// stays within its 256 KB bank. The channel masks itself at terminal count, which ends the
// card's transfer; a channel that is masked otherwise is asked again a little later.
void Gf1::dma_cycle() {
    Dma& dma = *dma_;
    const uint8_t channel = uint8_t(DMA_CHANNEL_FOR_CODE[dma_latch_ & 7]);
    uint8_t bytes[2];
    const size_t moved = dma.read(channel, bytes, channel >= 4 ? 2 : 1);
    const VirtualTime last = dma_timer_->deadline();
    if (moved == 0) {
        dma_timer_->arm_at(last + DMA_CYCLE * DMA_IDLE_CYCLES);
        return;
    }
    for (size_t i = 0; i < moved; ++i) {
        write_dram(dma_address_ & (DRAM_BYTES - 1), bytes[i]);
        dma_address_ = (dma_address_ & 0xC0000) | ((dma_address_ + 1) & 0x3FFFF);
    }
    if (dma.masked(channel)) {
        dma_control_ &= uint8_t(~DMA_ENABLE);
        dma_terminal_count_ = true;
        return;
    }
    dma_timer_->arm_at(last + DMA_CYCLE);
}

}  // namespace pc
