// The virtual PC: the timeline (one clock of virtual time with the devices' timers on it), the
// port bus, the 1 MiB of memory, the interrupt flag and vector table, the devices, and the BIOS
// and DOS that the programs call. Only the machine advances the clock: a port access or
// BIOS-data access costs BUS_SLICE, after which due device events run and pending interrupts
// are taken. The machine builds and owns every device, giving each a DeviceContext and its
// interrupt line; no device sees the machine itself.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/chips/pic.h"
#include "platform/machine/audio_output.h"
#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/timeline.h"
#include "platform/machine/virtual_time.h"
#include "platform/program/pc.h"

namespace pc {

class Pic;
class Pit;
class Cmos;
class Keyboard;
class Vga;
class Dma;
class SoundBlaster;
class Gf1;
class Bios;
class Dos;
class HostLink;
class Machine;
class MessagePort;

// What can go wrong for the person at the host while the programs carry on as their rules
// allow: a program file that is not there, one that is refused, a drive without space.
enum class RunFailure : uint8_t { PROGRAM_MISSING, PROGRAM_REFUSED, DRIVE_FULL };

// Settings of the machine itself (not of the programs that run on it).
struct MachineSettings {
    std::filesystem::path drive = ".";  // the DOS current directory
    bool real_time = false;             // sleep whenever virtual time runs ahead of the host
    // Sound Blaster Pro: DSP version as major << 8 | minor, 0 = no card at all.
    uint16_t sb_dsp_version = 0x0302;
    uint16_t sb_port = 0x220;
    uint8_t sb_irq = 5;
    uint8_t sb_dma = 1;
    // Gravis UltraSound: port base, 0 = no card.
    uint16_t gus_port = 0x240;
    // Skipping through busy-waits: a read that cannot see a change (its device promises the
    // value, no event comes first) is answered without asking the device, the timeline or the
    // interrupt controllers again, and a poll service makes a whole run of them at once. Each
    // read still counts and ends at its own virtual time, so a run is the same either way;
    // off is the plain reference path.
    bool skip_steady_polls = true;
};

// Thrown by DOS terminate; unwinds to the caller of load-and-execute (or of run_program).
struct ProgramExit {
    uint8_t code;
};

class Machine final : public Timeline {
  public:
    explicit Machine(MachineSettings settings = {});
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine that pc:: calls reach. Set by MachineScope.
    static Machine& current() {
        if (!current_) [[unlikely]]
            no_current_machine();
        return *current_;
    }

    const MachineSettings& settings() const { return settings_; }

    // ---- time (now(), add_timer() and remove_timer() are the Timeline's) ---------------------
    // Costs one bus slice: time moves on, due events run, pending interrupts are taken.
    void bus_cycle() {
        VirtualTime target = now_ + BUS_SLICE;
        // Before the next event or pace nothing but the time can change; interrupts may still
        // be waiting from an earlier cycle (the flag was clear), so they are looked at always.
        if (target < quiet_until_) [[likely]] {
            now_ = target;
            if (interrupt_flag_ && pic_->has_pending()) take_pending_interrupts();
            return;
        }
        advance(BUS_SLICE);
        take_interrupts();
    }
    // Moves time on by the given amount, running due events (no interrupts are taken).
    void advance(VirtualTime amount);
    // Like HLT: moves time to the next event (at most `limit` ahead) and takes interrupts.
    // Used by BIOS waits. Returns false when nothing can ever happen (no timer, no input).
    bool idle(VirtualTime limit);
    // idle() again and again until time `until` or until one of them has taken an interrupt.
    // A program's own state changes only in its interrupt handlers, so a caller that looks at
    // it after each idle() would see nothing new after the others.
    void idle_until_interrupt(VirtualTime until);

    // ---- ports --------------------------------------------------------------------------------
    PortBus& bus() { return bus_; }
    uint8_t in8(uint16_t port);
    uint16_t in16(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);

    // Busy-waits as pc::poll_port8, pc::poll_bios_data32 and pc::poll_count_down describe them.
    PollResult poll_port8(uint16_t port, uint8_t mask, uint8_t while_equal, uint32_t max_polls);
    PollResult poll_bios_data32(uint16_t offset, uint32_t while_equal, uint32_t max_polls);
    PollResult poll_count_down(uint16_t port, uint16_t from, uint16_t distance, uint32_t max_pairs);
    uint64_t polls_skipped() const { return polls_skipped_; }

    // ---- interrupts ---------------------------------------------------------------------------
    void cli() { interrupt_flag_ = false; }
    void sti() {
        interrupt_flag_ = true;
        take_interrupts();
    }
    bool interrupt_flag() const { return interrupt_flag_; }
    // Takes pending interrupts while the flag is set. Asked after every bus cycle and event,
    // and most of the time there is none.
    void take_interrupts() {
        if (interrupt_flag_ && pic_->has_pending()) take_pending_interrupts();
    }
    // Calls the handler stored in the vector table for `vector` as INT n would.
    void call_vector(uint8_t vector);
    void call_far(FarPtr address);
    FarPtr far_address(InterruptHandler handler);
    FarPtr get_vector(uint8_t number) const;
    void set_vector(uint8_t number, FarPtr address);
    uint64_t interrupts_taken() const { return interrupts_taken_; }

    // ---- memory -------------------------------------------------------------------------------
    uint8_t* memory() { return memory_.get(); }
    uint8_t* physical(uint32_t address) { return memory_.get() + memory_offset(address); }
    uint8_t bios_data_read8(uint16_t offset);
    uint16_t bios_data_read16(uint16_t offset);
    uint32_t bios_data_read32(uint16_t offset);
    void bios_data_write8(uint16_t offset, uint8_t value);
    void bios_data_write16(uint16_t offset, uint16_t value);
    void bios_data_write32(uint16_t offset, uint32_t value);
    // Untimed access, for the BIOS itself and tests (devices have the memory in their context).
    uint32_t peek32(uint32_t address) const;
    void poke32(uint32_t address, uint32_t value);

    // ---- devices and firmware -----------------------------------------------------------------
    Pic& pic() { return *pic_; }
    Pit& pit() { return *pit_; }
    Cmos& cmos() { return *cmos_; }
    Keyboard& keyboard() { return *keyboard_; }
    Vga& vga() { return *vga_; }
    Dma* dma() { return dma_.get(); }
    // The sound cards, as the settings ask for them: null where there is no such card.
    SoundBlaster* sound_blaster() { return sound_blaster_.get(); }
    Gf1* gf1() { return gf1_.get(); }
    Bios& bios() { return *bios_; }
    Dos& dos() { return *dos_; }
    AudioOutput& audio() { return audio_; }

    // ---- host ---------------------------------------------------------------------------------
    // Also routes the finished sound to the host.
    void set_host(HostLink* host);
    HostLink* host() { return host_; }
    // A line from the machine itself to the person running it (stderr, through the host):
    // what the programs cannot show, such as a program file that was not found.
    void note(const std::string& text);
    const std::vector<std::string>& notes() const { return notes_; }
    // A note that also marks the run as failed, though the programs may go on: the host
    // turns the first such failure into its exit status.
    void fail(RunFailure failure, const std::string& text);
    const std::vector<RunFailure>& failures() const { return failures_; }

    // Runs a program built into the host executable as the first process: DOS gives it a PSP
    // with the command tail and all free memory. Returns its exit code.
    int run_program(const std::string& name, const std::string& command_tail, void (*entry)());

  private:
    friend class MachineScope;
    [[noreturn]] static void no_current_machine();
    static Machine* current_;
    void take_pending_interrupts();
    void next_event_moved() override { update_quiet_until(); }
    void update_quiet_until();
    DeviceContext device_context();
    InterruptLine interrupt_line(uint8_t irq);
    uint8_t read_port8(uint16_t port, uint8_t poll_mask);
    void remember_steady_read(PortDevice& device, uint16_t port, uint8_t value, uint8_t poll_mask);
    uint32_t skip_quiet_polls(VirtualTime steady_until, uint32_t max_polls);
    uint32_t quiet_count_pairs(uint16_t port, uint16_t from, uint16_t distance, uint32_t max_pairs,
                               uint16_t& last);
    void dispatch(uint8_t vector);
    void pace();

    MachineSettings settings_;
    VirtualTime next_pace_ = 0;
    // The earlier of the next event and the next pace; 0 while steady polls are off.
    VirtualTime quiet_until_ = 0;
    // The last port read that its device promised would not change before `until`, and the
    // bits of `mask` (those a poll looks at) not before `masked_until`.
    struct SteadyRead {
        uint16_t port = 0;
        uint8_t value = 0;
        uint8_t mask = 0xFF;
        VirtualTime until = 0;
        VirtualTime masked_until = 0;
        void forget() { until = masked_until = 0; }
    };
    SteadyRead steady_read_;
    uint64_t polls_skipped_ = 0;
    PortBus bus_;
    // Zeroed by the allocator: pages the programs never touch are never made.
    std::unique_ptr<uint8_t[], FreeDeleter> memory_;
    bool interrupt_flag_ = false;
    uint64_t interrupts_taken_ = 0;
    std::vector<InterruptHandler> far_routines_;
    AudioOutput audio_;
    HostLink* host_ = nullptr;
    std::vector<std::string> notes_;
    std::vector<RunFailure> failures_;

    // The devices, in the order they are made and their timers added (which is the order of
    // events due at the same time); they go in the reverse order, the cards before the DMA
    // controllers they pull from.
    std::unique_ptr<Pic> pic_;
    std::unique_ptr<Pit> pit_;
    std::unique_ptr<Cmos> cmos_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Vga> vga_;
    std::unique_ptr<Dma> dma_;
    std::unique_ptr<SoundBlaster> sound_blaster_;
    std::unique_ptr<Gf1> gf1_;
    std::unique_ptr<Bios> bios_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<MessagePort> message_port_;
};

// Makes a machine the current one for pc:: calls while it lives.
class MachineScope {
  public:
    explicit MachineScope(Machine& machine);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

  private:
    Machine* previous_;
};

// What the machine tells the host, and asks of it. All calls come from the machine's thread.
class HostLink {
  public:
    virtual ~HostLink() = default;
    // The VGA has begun a vertical retrace: a whole picture has been scanned out.
    virtual void frame_scanned(Vga& vga, VirtualTime at) {
        (void)vga;
        (void)at;
    }
    // Finished audio frames (stereo, AudioOutput::RATE_HZ), in order.
    virtual void audio_frames(const int16_t* left_right, size_t frames) {
        (void)left_right;
        (void)frames;
    }
    // Text the programs print through DOS, for the host terminal.
    virtual void console_text(const char* text, size_t length) {
        (void)text;
        (void)length;
    }
    // Called every pace_interval() of virtual time: a real-time host sleeps while virtual
    // time is ahead of its reference and takes in window or terminal events.
    virtual void pace(VirtualTime now) { (void)now; }
    // How long after a pace the next one comes. A host that neither sleeps nor takes events
    // may take the sound in longer pieces.
    virtual VirtualTime pace_interval() const { return PS_PER_MS; }
    // The machine has nothing to do until `until` and a program waits for input. A host that
    // can still deliver input waits for it (or for the time) and returns true.
    virtual bool wait_for_input(VirtualTime now, VirtualTime until) {
        (void)now;
        (void)until;
        return false;
    }
    // A program created a file in the drive / deleted it: the host cleans up after an abort.
    virtual void file_created(const std::filesystem::path& path) { (void)path; }
    virtual void file_deleted(const std::filesystem::path& path) { (void)path; }
    // A note of the machine's (Machine::note); the host shows it on its standard error.
    virtual void machine_note(const std::string& text);
};

}  // namespace pc
