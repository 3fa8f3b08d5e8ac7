#include "platform/chips/cmos.h"

namespace pc {

namespace {
constexpr uint8_t REG_A = 0x0A, REG_B = 0x0B, REG_C = 0x0C, REG_D = 0x0D;
constexpr uint8_t B_PERIODIC = 0x40, B_BINARY = 0x04;
constexpr uint8_t C_IRQF = 0x80, C_PF = 0x40;
// The clock starts at a fixed time of day so that runs stay repeatable: 1996-04-06 20:00:00.
constexpr uint32_t START_SECONDS_OF_DAY = 20 * 3600;

uint8_t bcd(uint32_t v) {
    return uint8_t((v / 10) << 4 | (v % 10));
}
}  // namespace

Cmos::Cmos(const DeviceContext& context, InterruptLine irq)
    : timeline_(context.timeline),
      irq_(std::move(irq)),
      timer_(&context.timeline.add_timer([this] { periodic_tick(); })),
      ports_(context.bus, 0x70, 2, *this) {
    ram_[REG_A] = 0x26;  // 32.768 kHz time base, rate select 6
    ram_[REG_B] = 0x02;  // 24-hour mode, BCD, no interrupts
    ram_[REG_D] = 0x80;  // battery good
    ram_[0x32] = 0x19;   // century
    reschedule();
}

uint32_t Cmos::periodic_rate_hz() const {
    uint8_t select = ram_[REG_A] & 0x0F;
    if (select == 0) return 0;
    if (select <= 2) select = uint8_t(select + 7);  // 256 and 128 Hz, as the chip does
    return 32768u >> (select - 1);
}

uint8_t Cmos::reg(uint8_t index) const {
    index &= 0x7F;
    if (index == REG_C && unseen_tick()) return uint8_t(ram_[REG_C] | C_PF);
    return ram_[index];
}

// Periodic ticks fall on multiples of the period counted from power-on, as the divider
// chain runs all the time whatever the rate select says. Tick k comes at k / rate, rounded
// down to the picosecond.
void Cmos::reschedule() {
    catch_up_flag();
    rate_hz_ = periodic_rate_hz();
    ticks_ = rate_hz_ ? mul_div(timeline_.now(), rate_hz_, PS_PER_SECOND) : 0;
    start_or_stop_ticking();
}

// The tick's deadline is stepped with its remainder, so no division is made per tick.
void Cmos::start_or_stop_ticking() {
    if (!rate_hz_ || !(ram_[REG_B] & B_PERIODIC)) {
        timer_->disarm();
        return;
    }
    tick_times_ = SteppedQuotient(ticks_ + 1, PS_PER_SECOND, rate_hz_);
    arm_next_tick();
}

void Cmos::arm_next_tick() {
    timer_->arm_at(tick_times_.value());
}

void Cmos::periodic_tick() {
    ++ticks_;
    tick_times_.next();
    ram_[REG_C] |= C_PF;
    if ((ram_[REG_B] & B_PERIODIC) && !(ram_[REG_C] & C_IRQF)) {
        ram_[REG_C] |= C_IRQF;
        irq_.raise();
    }
    arm_next_tick();
}

// Ticks k >= 1 with floor(k * 10^12 / rate) <= t.
uint64_t Cmos::ticks_by(VirtualTime t) const {
    return uint64_t(((unsigned __int128)(t + 1) * rate_hz_ - 1) / PS_PER_SECOND);
}

// A tick has passed that the stopped timer did not run.
bool Cmos::unseen_tick() const {
    return rate_hz_ && !timer_->armed() && ticks_by(timeline_.now()) > ticks_;
}

void Cmos::catch_up_flag() {
    if (!unseen_tick()) return;
    ticks_ = ticks_by(timeline_.now());
    ram_[REG_C] |= C_PF;
}

uint8_t Cmos::time_register(uint8_t index) const {
    uint64_t seconds = START_SECONDS_OF_DAY + timeline_.now() / PS_PER_SECOND;
    uint32_t of_day = uint32_t(seconds % 86400);
    uint32_t day = 6 + uint32_t(seconds / 86400);
    uint32_t value = 0;
    switch (index) {
        case 0:
            value = of_day % 60;
            break;
        case 2:
            value = of_day / 60 % 60;
            break;
        case 4:
            value = of_day / 3600;
            break;
        case 6:
            value = (day + 5) % 7 + 1;
            break;
        case 7:
            value = day;
            break;
        case 8:
            value = 4;
            break;
        case 9:
            value = 96;
            break;
        default:
            return ram_[index];
    }
    return (ram_[REG_B] & B_BINARY) ? uint8_t(value) : bcd(value);
}

uint8_t Cmos::read_register(uint8_t index) {
    if (index == REG_C) {
        catch_up_flag();
        uint8_t value = ram_[REG_C];
        ram_[REG_C] = 0;  // reading C acknowledges
        return value;
    }
    if (index <= 9) return time_register(index);
    return ram_[index];
}

void Cmos::write_register(uint8_t index, uint8_t value) {
    if (index == REG_C || index == REG_D) return;  // read-only
    if (index == REG_A) {
        ram_[index] = value;
        reschedule();
        return;
    }
    if (index != REG_B) {
        ram_[index] = value;
        return;
    }
    catch_up_flag();
    const bool was_periodic = ram_[REG_B] & B_PERIODIC;
    ram_[index] = value;
    if ((value & B_PERIODIC) && (ram_[REG_C] & C_PF) && !(ram_[REG_C] & C_IRQF)) {
        // A flag already up raises the line as soon as the interrupt is enabled.
        ram_[REG_C] |= C_IRQF;
        irq_.raise();
    }
    if (was_periodic != bool(value & B_PERIODIC)) start_or_stop_ticking();
}

uint8_t Cmos::read8(uint16_t port) {
    if (port == 0x70) return 0xFF;
    return read_register(index_);
}

void Cmos::write8(uint16_t port, uint8_t value) {
    if (port == 0x70)
        index_ = value & 0x7F;
    else
        write_register(index_, value);
}

}  // namespace pc
