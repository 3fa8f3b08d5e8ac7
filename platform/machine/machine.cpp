#include "platform/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/chips/cmos.h"
#include "platform/chips/dma.h"
#include "platform/chips/keyboard.h"
#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "platform/chips/vga.h"
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "platform/machine/message_port.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/sound/sound_blaster/sound_blaster.h"

namespace pc {

Machine* Machine::current_ = nullptr;

namespace {
// Host routines get far addresses in the BIOS ROM segment, one paragraph apart, so that
// a vector saved and restored as a 32-bit value keeps naming the same routine.
constexpr uint16_t ROUTINE_SEGMENT = 0xF000;
constexpr uint16_t ROUTINE_OFFSET_BASE = 0x1000;
constexpr uint16_t ROUTINE_STRIDE = 0x10;
constexpr uint16_t PIT_COUNTER_PORT = 0x40;
}  // namespace

Machine::Machine(MachineSettings settings)
    : settings_(std::move(settings)), memory_(zeroed_block<uint8_t>(MEMORY_SIZE)) {
    const DeviceContext context = device_context();
    pic_ = std::make_unique<Pic>(context);
    pit_ = std::make_unique<Pit>(context, interrupt_line(0));
    cmos_ = std::make_unique<Cmos>(context, interrupt_line(8));
    keyboard_ = std::make_unique<Keyboard>(context, interrupt_line(1));
    vga_ = std::make_unique<Vga>(context, [this](Vga& vga, VirtualTime at) {
        if (host_) host_->frame_scanned(vga, at);
    });
    // The DMA pair is on every machine; the Sound Blaster Pro only when a DSP version is set,
    // the UltraSound only when its port is.
    dma_ = std::make_unique<Dma>(context);
    if (settings_.sb_dsp_version != 0)
        sound_blaster_ = std::make_unique<SoundBlaster>(
            context, *dma_, interrupt_line(settings_.sb_irq),
            SoundBlaster::Wiring{.port = settings_.sb_port,
                                 .dsp_version = settings_.sb_dsp_version,
                                 .dma_channel = settings_.sb_dma});
    if (settings_.gus_port != 0)
        gf1_ = std::make_unique<Gf1>(context, dma_.get(), settings_.gus_port);
    bios_ = std::make_unique<Bios>(*this);
    dos_ = std::make_unique<Dos>(*this);
    message_port_ =
        std::make_unique<MessagePort>(context, [this](const std::string& line) { note(line); });
    bios_->boot();
}

Machine::~Machine() {
    if (current_ == this) current_ = nullptr;
    // DOS closes its files first, while every device still stands.
    dos_.reset();
}

DeviceContext Machine::device_context() {
    return DeviceContext{bus_, *this, audio_, memory_.get()};
}

// The line's edges reach the 8259 pair as requests and withdrawals.
InterruptLine Machine::interrupt_line(uint8_t irq) {
    Pic* const pic = pic_.get();
    return InterruptLine([pic, irq](bool high) {
        if (high)
            pic->request(irq);
        else
            pic->withdraw(irq);
    });
}

void Machine::no_current_machine() {
    throw std::logic_error("no machine is current");
}

MachineScope::MachineScope(Machine& machine) : previous_(Machine::current_) {
    Machine::current_ = &machine;
}

MachineScope::~MachineScope() {
    Machine::current_ = previous_;
}

// ---- time ----------------------------------------------------------------------------------

void Machine::update_quiet_until() {
    if (!settings_.skip_steady_polls) {
        quiet_until_ = 0;
        return;
    }
    quiet_until_ = host_ ? std::min(next_deadline_, next_pace_) : next_deadline_;
    if (steady_read_.until > quiet_until_) steady_read_.until = quiet_until_;
    if (steady_read_.masked_until > quiet_until_) steady_read_.masked_until = quiet_until_;
}

void Machine::advance(VirtualTime amount) {
    VirtualTime target = now_ + amount;
    if (next_deadline_ <= target) run_due_events(target);
    now_ = target;
    if (host_ && now_ >= next_pace_) pace();
}

void Machine::pace() {
    next_pace_ = now_ + host_->pace_interval();
    update_quiet_until();
    audio_.render_to(now_);
    host_->pace(now_);
}

bool Machine::idle(VirtualTime limit) {
    VirtualTime target = now_ + limit;
    if (next_deadline_ < target) target = std::max(next_deadline_, now_ + BUS_SLICE);
    advance(target - now_);
    take_interrupts();
    return true;
}

void Machine::idle_until_interrupt(VirtualTime until) {
    const uint64_t taken = interrupts_taken_;
    while (now_ < until && interrupts_taken_ == taken) idle(until - now_);
}

// ---- ports ---------------------------------------------------------------------------------

uint8_t Machine::in8(uint16_t port) {
    return read_port8(port, 0xFF);
}

uint8_t Machine::read_port8(uint16_t port, uint8_t poll_mask) {
    // A poll of a port whose device promised its value until a later time, with nothing
    // else on the bus since, would ask the device the same question again.
    if (port == steady_read_.port && now_ < steady_read_.until) {
        uint8_t value = steady_read_.value;
        bus_cycle();
        return value;
    }
    PortDevice* device = bus_.owner(port);
    const uint8_t value = device ? device->read8(port) : 0xFF;
    steady_read_.forget();
    if (device && device->promises_steady_reads())
        remember_steady_read(*device, port, value, poll_mask);
    bus_cycle();
    return value;
}

void Machine::remember_steady_read(PortDevice& device, uint16_t port, uint8_t value,
                                   uint8_t poll_mask) {
    if (!settings_.skip_steady_polls) return;
    steady_read_.port = port;
    steady_read_.value = value;
    steady_read_.mask = poll_mask;
    steady_read_.until = std::min(device.steady_until(port, now_), quiet_until_);
    steady_read_.masked_until =
        poll_mask == 0xFF
            ? steady_read_.until
            : std::min(device.masked_steady_until(port, now_, poll_mask), quiet_until_);
}

uint16_t Machine::in16(uint16_t port) {
    steady_read_.forget();
    uint16_t value = bus_.read16(port);
    bus_cycle();
    return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
    steady_read_.forget();
    bus_.write8(port, value);
    bus_cycle();
}

void Machine::out16(uint16_t port, uint16_t value) {
    steady_read_.forget();
    bus_.write16(port, value);
    bus_cycle();
}

// ---- busy-waits ----------------------------------------------------------------------------

// Reads made at times before steady_until whose bus cycle also ends before the next event or
// pace see the value just read, run no event and take no interrupt (any that could be taken
// was taken after the previous read). They only move time on, so they are made all at once.
uint32_t Machine::skip_quiet_polls(VirtualTime steady_until, uint32_t max_polls) {
    if (!settings_.skip_steady_polls || max_polls == 0) return 0;
    VirtualTime end =
        std::min(steady_until, quiet_until_ > BUS_SLICE ? quiet_until_ - BUS_SLICE : 0);
    if (end <= now_) return 0;
    uint64_t quiet = (end - now_ + BUS_SLICE - 1) / BUS_SLICE;  // reads at now_ + k slices < end
    uint32_t polls = uint32_t(std::min<uint64_t>(quiet, max_polls));
    now_ += VirtualTime(polls) * BUS_SLICE;
    polls_skipped_ += polls;
    return polls;
}

PollResult Machine::poll_port8(uint16_t port, uint8_t mask, uint8_t while_equal,
                               uint32_t max_polls) {
    PollResult result;
    for (;;) {
        uint8_t value = read_port8(port, mask);
        result.value = value;
        if (++result.polls >= max_polls || (value & mask) != while_equal) return result;
        // Only a promise made for this very port, with nothing between, covers the next reads.
        if (steady_read_.port == port && steady_read_.value == value) {
            const uint32_t left = max_polls - result.polls;
            // A promise for the bits looked at alone leaves the last read a real one, since
            // that is the value returned when the count runs out.
            const bool masked =
                steady_read_.mask == mask && steady_read_.masked_until > steady_read_.until;
            result.polls += masked ? skip_quiet_polls(steady_read_.masked_until, left - 1)
                                   : skip_quiet_polls(steady_read_.until, left);
        }
        if (result.polls >= max_polls) return result;
    }
}

PollResult Machine::poll_bios_data32(uint16_t offset, uint32_t while_equal, uint32_t max_polls) {
    PollResult result;
    for (;;) {
        const uint64_t happenings = happenings_;
        uint32_t value = bios_data_read32(offset);
        result.value = value;
        if (++result.polls >= max_polls || value != while_equal) return result;
        // Memory changes only by the programs' own writes, which wait here, and by interrupt
        // handlers and devices, which run at events: one may have run in this very read's
        // cycle, after the value was taken.
        if (happenings == happenings_)
            result.polls += skip_quiet_polls(UINT64_MAX, max_polls - result.polls);
        if (result.polls >= max_polls) return result;
    }
}

// Pairs of timer counter reads whose two bus cycles both end before the next event or pace
// run no event and, with no interrupt waiting to be taken, take none: the timer answers them
// from the time alone, and they only move time on.
uint32_t Machine::quiet_count_pairs(uint16_t port, uint16_t from, uint16_t distance,
                                    uint32_t max_pairs, uint16_t& last) {
    if (!settings_.skip_steady_polls || max_pairs == 0 || bus_.owner(port) != pit_.get() ||
        port != PIT_COUNTER_PORT || !pit_->pair_reads_plain())
        return 0;
    if (interrupt_flag_ && pic_->has_pending()) return 0;
    if (quiet_until_ <= now_) return 0;
    // Pair j starts at now_ + 2jS; its cycles end at + S and + 2S, both before quiet_until_.
    const uint64_t quiet = (quiet_until_ - now_ - 1) / (2 * BUS_SLICE);
    if (quiet == 0) return 0;
    const uint32_t pairs = pit_->pairs_until_down(
        now_, uint32_t(std::min<uint64_t>(quiet, max_pairs)), from, distance, last);
    now_ += VirtualTime(pairs) * 2 * BUS_SLICE;
    polls_skipped_ += 2 * uint64_t(pairs);
    steady_read_.forget();
    return pairs;
}

PollResult Machine::poll_count_down(uint16_t port, uint16_t from, uint16_t distance,
                                    uint32_t max_pairs) {
    PollResult result;
    for (;;) {
        uint16_t count = 0;
        if (const uint32_t pairs =
                quiet_count_pairs(port, from, distance, max_pairs - result.polls, count)) {
            result.polls += pairs;
        } else {
            const uint8_t low = in8(port);
            count = uint16_t(low | in8(port) << 8);
            ++result.polls;
        }
        result.value = count;
        if (uint16_t(from - count) >= distance || result.polls >= max_pairs) return result;
    }
}

// ---- interrupts ----------------------------------------------------------------------------

void Machine::take_pending_interrupts() {
    while (interrupt_flag_ && pic_->has_pending()) dispatch(pic_->acknowledge());
}

void Machine::dispatch(uint8_t vector) {
    ++interrupts_taken_;
    ++happenings_;
    steady_read_.forget();
    bool saved_flag = interrupt_flag_;  // pushed with the flags; IRET restores it
    interrupt_flag_ = false;
    call_vector(vector);
    interrupt_flag_ = saved_flag;
}

void Machine::call_vector(uint8_t vector) {
    call_far(get_vector(vector));
}

void Machine::call_far(FarPtr address) {
    uint16_t segment = uint16_t(address >> 16);
    uint16_t offset = uint16_t(address);
    if (segment != ROUTINE_SEGMENT || offset < ROUTINE_OFFSET_BASE) return;
    size_t index = (offset - ROUTINE_OFFSET_BASE) / ROUTINE_STRIDE;
    if ((offset - ROUTINE_OFFSET_BASE) % ROUTINE_STRIDE || index >= far_routines_.size()) return;
    far_routines_[index]();
}

FarPtr Machine::far_address(InterruptHandler handler) {
    auto it = std::find(far_routines_.begin(), far_routines_.end(), handler);
    size_t index = size_t(it - far_routines_.begin());
    if (it == far_routines_.end()) far_routines_.push_back(handler);
    return (FarPtr(ROUTINE_SEGMENT) << 16) | uint16_t(ROUTINE_OFFSET_BASE + index * ROUTINE_STRIDE);
}

FarPtr Machine::get_vector(uint8_t number) const {
    return peek32(uint32_t(number) * 4);
}

void Machine::set_vector(uint8_t number, FarPtr address) {
    poke32(uint32_t(number) * 4, address);
}

// ---- memory --------------------------------------------------------------------------------

uint32_t Machine::peek32(uint32_t address) const {
    uint32_t value;
    std::memcpy(&value, memory_.get() + memory_offset(address), 4);
    return value;
}

void Machine::poke32(uint32_t address, uint32_t value) {
    std::memcpy(memory_.get() + memory_offset(address), &value, 4);
}

uint8_t Machine::bios_data_read8(uint16_t offset) {
    uint8_t value = memory_[0x400 + offset];
    bus_cycle();
    return value;
}

uint16_t Machine::bios_data_read16(uint16_t offset) {
    uint16_t value = uint16_t(memory_[0x400 + offset] | memory_[0x401 + offset] << 8);
    bus_cycle();
    return value;
}

uint32_t Machine::bios_data_read32(uint16_t offset) {
    uint32_t value = peek32(0x400u + offset);
    bus_cycle();
    return value;
}

void Machine::bios_data_write8(uint16_t offset, uint8_t value) {
    memory_[0x400 + offset] = value;
    bus_cycle();
}

void Machine::bios_data_write16(uint16_t offset, uint16_t value) {
    memory_[0x400 + offset] = uint8_t(value);
    memory_[0x401 + offset] = uint8_t(value >> 8);
    bus_cycle();
}

void Machine::bios_data_write32(uint16_t offset, uint32_t value) {
    poke32(0x400u + offset, value);
    bus_cycle();
}

void Machine::set_host(HostLink* host) {
    host_ = host;
    update_quiet_until();
    if (host)
        audio_.set_sink(
            [host](const int16_t* lr, size_t frames) { host->audio_frames(lr, frames); });
    else
        audio_.set_sink(nullptr);
}

void Machine::note(const std::string& text) {
    notes_.push_back(text);
    if (host_)
        host_->machine_note(text);
    else
        std::fprintf(stderr, "machine: %s\n", text.c_str());
}

void Machine::fail(RunFailure failure, const std::string& text) {
    failures_.push_back(failure);
    note(text);
}

void HostLink::machine_note(const std::string& text) {
    std::fprintf(stderr, "machine: %s\n", text.c_str());
}

int Machine::run_program(const std::string& name, const std::string& command_tail,
                         void (*entry)()) {
    MachineScope scope(*this);
    return dos_->run_root(name, command_tail, entry);
}

}  // namespace pc
