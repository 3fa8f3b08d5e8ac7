// The Gravis UltraSound's GF1 synthesiser: 32 voices that play 8-bit samples out of the
// card's own 1 MiB of sample memory, each with its frequency, loop, exponential volume with
// hardware ramps, and pan. Ports at the base: mix control (+0), interrupt status (+6), the
// IRQ/DMA latches (+0Bh, +0Fh), and at +100h the voice select (102h), register select (103h),
// 16-bit and 8-bit data (104h, 105h) and the DRAM data port (107h); the board revision at
// +506h. Sample memory is filled byte by byte through the DRAM port or by DMA from the PC's
// 8237 channel that the DMA latch names.
//
// The card produces 617,400 / (active voices) frames per second (24,696 Hz with 25 voices),
// and adds them into the machine's 48 kHz output, linearly interpolated between its frames.
// Every register write first renders the output up to the present, so changes land at their
// moment. The card raises no interrupts (voice, ramp, timer or DMA), and 16-bit samples, the
// codec, MIDI and the joystick port are left out: the player times itself by the PC's own
// clocks and plays 8-bit samples.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine/audio_output.h"
#include "platform/machine/device_context.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/virtual_time.h"
#include "platform/sound/gf1/gf1_frame_clock.h"

namespace pc {

class Dma;

inline constexpr uint16_t DEFAULT_GUS_PORT = 0x240;

class Gf1 : public PortDevice, public AudioSource {
  public:
    static constexpr uint32_t DRAM_BYTES = 1u << 20;
    static constexpr uint8_t VOICE_COUNT = 32;
    static constexpr uint32_t VOICE_CLOCK_HZ = Gf1FrameClock::VOICE_CLOCK_HZ;  // rate x voices
    static constexpr uint8_t MIN_ACTIVE_VOICES = Gf1FrameClock::MIN_VOICES;
    // One DMA transfer (a byte, or a word on a 16-bit channel) every this long.
    static constexpr VirtualTime DMA_CYCLE = 1'500'000;  // 1.5 us

    // `dma` is the PC's DMA pair the card's uploads come from (none: the uploads go nowhere).
    Gf1(const DeviceContext& context, Dma* dma, uint16_t port_base);
    ~Gf1() override;
    Gf1(const Gf1&) = delete;
    Gf1& operator=(const Gf1&) = delete;

    uint16_t port_base() const { return base_; }
    // The sample memory, DRAM_BYTES of it: for tests and traces.
    const uint8_t* dram() const { return dram_.get(); }
    // Output frames per second at the present number of active voices.
    uint32_t output_rate_hz() const { return VOICE_CLOCK_HZ / active_voices_; }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    void render(int32_t* mix, size_t frames) override;
    // Alone, the card writes the output itself wherever no frame it can make before the next
    // write can leave 16 bits.
    bool render_alone(int16_t* out, size_t frames) override;

  private:
    struct Voice {
        uint8_t control = 0x03;  // bit 0 stopped, bit 1 stop, bit 3 loop
        uint16_t frequency = 0;  // position step per frame, in 1/1024 samples
        // Addresses in 1/1024 samples (20 integer bits, 10 fraction bits).
        uint32_t loop_start = 0;
        uint32_t end = 0;
        uint32_t position = 0;
        uint8_t ramp_rate = 0;
        uint8_t ramp_start = 0;
        uint8_t ramp_end = 0;
        uint16_t volume = 0;  // bits 15-4: exponent and mantissa
        uint8_t pan = 7;
        uint8_t ramp_control = 0x03;  // bit 0 stopped, bit 1 stop, bit 6 downwards
        uint16_t ramp_wait = 0;       // frames until the next ramp step
    };
    struct StereoFrame {
        int32_t left = 0, right = 0;
    };

    void reset_state();
    uint16_t port_offset(uint16_t port) const { return uint16_t(port - base_); }
    void render_up_to_now();
    void write_register(uint8_t reg, uint8_t value);
    uint8_t read_register(uint8_t reg, bool high_byte);
    void set_active_voices(uint8_t value);
    uint32_t dram_address() const { return dram_address_ & (DRAM_BYTES - 1); }
    void write_dram(uint32_t address, uint8_t value);
    bool voices_may_move();

    // ---- synthesis ----
    // Card frames are made in blocks of at most this many, each voice through the whole block.
    static constexpr size_t BLOCK_FRAMES = 512;
    void generate_frames_through(VirtualTime t);
    bool idle() const;
    void generate_frames(uint64_t count);
    void generate_block(size_t count);
    StereoFrame frame_at(int64_t n, int64_t oldest) const;
    void put_frame(uint64_t n, StereoFrame frame);
    bool output_enabled() const;
    void mix_voice(Voice& v, size_t count, bool audible);
    static size_t frames_before_end(const Voice& v, size_t limit);
    void mix_steady(Voice& v, size_t first, size_t count);
    int64_t sample_at(uint32_t position) const;
    static bool stationary(const Voice& v);
    static void step_ramp(Voice& v);
    static void step_position(Voice& v);
    bool stays_in_16_bits();
    bool voices_stay_in_16_bits() const;
    template <typename Sample>
    void render_into(Sample* out, size_t frames);
    template <typename Sample>
    void render_block(Sample* out, size_t frames);

    // ---- DMA ----
    void start_dma();
    void dma_cycle();

    Timeline& timeline_;
    AudioOutput& audio_;
    Dma* dma_;
    uint16_t base_;
    PortClaim low_ports_, high_ports_, revision_port_;
    Timer* dma_timer_ = nullptr;

    // Zeroed by the allocator: the pages no sample reaches are never made.
    std::unique_ptr<uint8_t[], FreeDeleter> dram_;
    std::array<Voice, VOICE_COUNT> voices_{};
    // Bit i is set from a write to voice i until the voice is seen standing still (stopped,
    // its ramp stopped), which only a write can change: the others are passed over unread.
    uint32_t maybe_moving_ = 0;
    uint32_t active_voice_bits() const {
        return active_voices_ >= 32 ? ~0u : (1u << active_voices_) - 1;
    }
    uint8_t mix_control_ = 0x03;
    uint8_t dma_latch_ = 0;
    uint8_t irq_latch_ = 0;
    uint8_t register_control_ = 0;
    uint8_t voice_select_ = 0;
    uint8_t register_select_ = 0;
    uint8_t data_low_ = 0;  // low byte of a 16-bit register write, until the high byte comes
    uint8_t reset_ = 0;     // register 4Ch: bit 0 run, bit 1 DAC on
    uint8_t active_voices_ = MIN_ACTIVE_VOICES;
    uint8_t active_voices_register_ = 0xCD;
    uint32_t dram_address_ = 0;
    uint8_t dma_control_ = 0;
    uint16_t dma_start_ = 0;
    bool dma_terminal_count_ = false;  // read back in register 41h bit 6, cleared by the read
    uint32_t dma_address_ = 0;         // next card address of the running transfer
    uint8_t timer_control_ = 0;
    uint8_t sampling_control_ = 0;

    // Card frames count from frames_base_time_ (the last change of the output rate); frames
    // before it read as held_frame_. An output frame reads the card frames it lies between,
    // never one more than HISTORY frames older than the newest one; the ring keeps a block.
    VirtualTime frames_base_time_ = 0;
    uint64_t frames_generated_ = 0;
    static constexpr size_t HISTORY = 4;
    static constexpr size_t RING_FRAMES = 2 * BLOCK_FRAMES;
    std::array<StereoFrame, RING_FRAMES> ring_{};
    // Beside each card frame k of the ring, frame k - 1 and the rise from it to k: what an
    // output frame between the two reads, in one place.
    // Levels stay below 2^20 (32 voices of at most 2^15), so rises fit 32 bits.
    struct Span {
        int32_t from_left = 0, from_right = 0;
        int32_t left_rise = 0, right_rise = 0;
    };
    std::array<Span, RING_FRAMES> spans_{};
    StereoFrame held_frame_{};
    Gf1FrameClock clock_;
    // The block's sums, left and right of each frame side by side. They are whole numbers
    // below 2^43 (32 voices of a 2^18 level times a 2^20 weight), which a double holds exactly
    // in any order of adding; pairs of them take one multiply and one add.
    using SumPair = double __attribute__((vector_size(16)));
    alignas(SumPair) std::array<double, 2 * BLOCK_FRAMES> block_sums_{};
    uint64_t output_frames_done_ = 0;
    // What voices_stay_in_16_bits said since the last change (every change renders first).
    bool voices_fit_known_ = false;
    bool voices_fit_ = false;
};

}  // namespace pc
