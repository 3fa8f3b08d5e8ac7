/*
 * Runs an emulated PC on a virtual clock. Each port access and BIOS data access ends in
 * bus_cycle(), which moves time on, fires the timers that have come due and then takes pending
 * interrupts. Interrupt handlers are host functions, reached through far addresses kept in the
 * vector table in the machine's memory. next_deadline_ caches the earliest armed deadline, so
 * whatever changes a timer has to call timers_changed(). With a host attached, advancing time also
 * delivers sound and lets the host pace the run.
 */
#include "platform/machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/bios.h"
#include "platform/cmos.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/vga.h"
#include "platform/devices.h"

namespace pc {

namespace {
Machine* current_machine = nullptr;

// Host routines get far addresses in the BIOS ROM segment, one paragraph apart, so that
// a vector saved and restored as a 32-bit value keeps naming the same routine.
constexpr uint16_t ROUTINE_SEGMENT = 0xF000;
constexpr uint16_t ROUTINE_OFFSET_BASE = 0x1000;
constexpr uint16_t ROUTINE_STRIDE = 0x10;
}  // namespace

void Timer::arm_at(VirtualTime deadline) {
    deadline_ = deadline;
    armed_ = true;
    machine_.timers_changed();
}

void Timer::disarm() {
    armed_ = false;
    machine_.timers_changed();
}

Machine::Machine(MachineSettings settings)
    : settings_(std::move(settings)), memory_(MEMORY_SIZE, 0) {
    // The devices come before the BIOS and DOS, and boot() runs last, when all of them exist.
    pic_ = std::make_unique<Pic>(*this);
    pit_ = std::make_unique<Pit>(*this);
    cmos_ = std::make_unique<Cmos>(*this);
    keyboard_ = std::make_unique<Keyboard>(*this);
    vga_ = std::make_unique<Vga>(*this);
    attach_sound_devices(*this);
    bios_ = std::make_unique<Bios>(*this);
    dos_ = std::make_unique<Dos>(*this);
    bios_->boot();
}

Machine::~Machine() {
    if (current_machine == this) current_machine = nullptr;
    // DOS goes first, then the attached devices, while the motherboard's chips still exist.
    dos_.reset();
    extra_devices_.clear();
}

Machine& Machine::current() {
    if (!current_machine) throw std::logic_error("no machine is current");
    return *current_machine;
}

// Scopes nest: each one puts back the machine that was current before it, so they must end in
// reverse order.
MachineScope::MachineScope(Machine& machine) : previous_(current_machine) {
    current_machine = &machine;
}

MachineScope::~MachineScope() { current_machine = previous_; }

// ---- time ----------------------------------------------------------------------------------

Timer& Machine::add_timer(std::function<void()> callback) {
    // Timers are held by pointer, so the returned reference stays valid when the list grows. It
    // ends with remove_timer().
    timers_.push_back(std::unique_ptr<Timer>(new Timer(*this, std::move(callback))));
    return *timers_.back();
}

void Machine::remove_timer(Timer& timer) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const std::unique_ptr<Timer>& t) { return t.get() == &timer; });
    if (it != timers_.end()) timers_.erase(it);
    timers_changed();
}

void Machine::timers_changed() {
    // With no timer armed the deadline stays at the maximum, which keeps advance() on its short
    // path.
    next_deadline_ = UINT64_MAX;
    for (const auto& t : timers_)
        if (t->armed_ && t->deadline_ < next_deadline_) next_deadline_ = t->deadline_;
}

void Machine::run_due_events(VirtualTime until) {
    while (next_deadline_ <= until) {
        Timer* due = nullptr;
        // Picks the earliest deadline; on a tie the strict comparison keeps the timer that was
        // added first.
        for (const auto& t : timers_)
            if (t->armed_ && t->deadline_ <= until && (!due || t->deadline_ < due->deadline_))
                due = t.get();
        if (!due) break;
        // An overdue timer fires at the present time, because the clock must not run backwards.
        if (due->deadline_ > now_) now_ = due->deadline_;
        // Disarmed before the callback, so that the callback can arm the same timer again and the
        // loop sees its new deadline.
        due->armed_ = false;
        timers_changed();
        due->callback_();
    }
}

void Machine::advance(VirtualTime amount) {
    VirtualTime target = now_ + amount;
    // Callbacks see the clock at their own deadline, not at the target.
    if (next_deadline_ <= target) run_due_events(target);
    now_ = target;
    if (host_ && now_ >= next_pace_) pace();
}

void Machine::pace() {
    next_pace_ = now_ + PS_PER_MS;
    // The sound up to now is delivered before the host paces, so it is already there if the host
    // waits.
    audio_.render_to(now_);
    host_->pace(now_);
}

void Machine::bus_cycle() {
    advance(BUS_SLICE);
    take_interrupts();
}

bool Machine::idle(VirtualTime limit) {
    VirtualTime target = now_ + limit;
    // Stops at the next deadline so that an interrupt raised there is taken promptly. A deadline
    // already reached still costs one BUS_SLICE, so time moves on.
    if (next_deadline_ < target) target = std::max(next_deadline_, now_ + BUS_SLICE);
    advance(target - now_);
    take_interrupts();
    return true;
}

// ---- ports ---------------------------------------------------------------------------------

uint8_t Machine::in8(uint16_t port) {
    // The value is taken before the bus cycle, so events and handlers that run in that cycle
    // cannot change what this read returns.
    uint8_t value = bus_.read8(port);
    bus_cycle();
    return value;
}

uint16_t Machine::in16(uint16_t port) {
    uint16_t value = bus_.read16(port);
    bus_cycle();
    return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
    bus_.write8(port, value);
    bus_cycle();
}

void Machine::out16(uint16_t port, uint16_t value) {
    bus_.write16(port, value);
    bus_cycle();
}

// ---- interrupts ----------------------------------------------------------------------------

void Machine::sti() {
    interrupt_flag_ = true;
    // Requests that waited while the flag was off are handled before this returns.
    take_interrupts();
}

void Machine::take_interrupts() {
    while (interrupt_flag_ && pic_->has_pending()) dispatch(pic_->acknowledge());
}

void Machine::dispatch(uint8_t vector) {
    ++interrupts_taken_;
    bool saved_flag = interrupt_flag_;  // pushed with the flags; IRET restores it
    // Keeps further interrupts out of the handler unless it calls sti() itself.
    interrupt_flag_ = false;
    call_vector(vector);
    interrupt_flag_ = saved_flag;
}

void Machine::call_vector(uint8_t vector) { call_far(get_vector(vector)); }

void Machine::call_far(FarPtr address) {
    uint16_t segment = uint16_t(address >> 16);
    uint16_t offset = uint16_t(address);
    // An address outside the host routine range is ignored, so an unset vector of 0 does nothing.
    if (segment != ROUTINE_SEGMENT || offset < ROUTINE_OFFSET_BASE) return;
    size_t index = (offset - ROUTINE_OFFSET_BASE) / ROUTINE_STRIDE;
    // Only exact multiples of the stride name a routine: F000:1020 is index 2, while F000:1025 is
    // ignored.
    if ((offset - ROUTINE_OFFSET_BASE) % ROUTINE_STRIDE || index >= far_routines_.size()) return;
    far_routines_[index]();
}

// A handler already registered gets its earlier address back; a new one is appended, so the third
// handler gets F000:1020.
FarPtr Machine::far_address(InterruptHandler handler) {
    auto it = std::find(far_routines_.begin(), far_routines_.end(), handler);
    size_t index = size_t(it - far_routines_.begin());
    if (it == far_routines_.end()) far_routines_.push_back(handler);
    return (FarPtr(ROUTINE_SEGMENT) << 16) | uint16_t(ROUTINE_OFFSET_BASE + index * ROUTINE_STRIDE);
}

// The vector table starts at address 0 with 4 bytes an entry, so vector 8 lies at 0x20.
FarPtr Machine::get_vector(uint8_t number) const { return peek32(uint32_t(number) * 4); }

void Machine::set_vector(uint8_t number, FarPtr address) { poke32(uint32_t(number) * 4, address); }

// ---- memory --------------------------------------------------------------------------------

uint32_t Machine::peek32(uint32_t address) const {
    uint32_t value;
    std::memcpy(&value, memory_.data() + (address & (MEMORY_SIZE - 1)), 4);
    return value;
}

void Machine::poke32(uint32_t address, uint32_t value) {
    std::memcpy(memory_.data() + (address & (MEMORY_SIZE - 1)), &value, 4);
}

// The BIOS data area starts at 0x400, and offsets count from there.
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

// The sink keeps the bare pointer, so the host must stay alive until set_host() replaces it or
// clears it with nullptr.
void Machine::set_host(HostLink* host) {
    host_ = host;
    if (host)
        audio_.set_sink([host](const int16_t* lr, size_t frames) { host->audio_frames(lr, frames); });
    else
        audio_.set_sink(nullptr);
}

int Machine::run_program(const std::string& name, const std::string& command_tail,
                         void (*entry)()) {
    // Makes this machine the one current() returns while the program runs, and restores the
    // previous one afterwards.
    MachineScope scope(*this);
    return dos_->run_root(name, command_tail, entry);
}

}  // namespace pc
