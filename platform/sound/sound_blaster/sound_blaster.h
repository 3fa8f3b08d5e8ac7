// A Sound Blaster Pro at MachineSettings::sb_port (P): the DSP at P+6 (reset), P+0Ah (read
// data), P+0Ch (write command/data, write status) and P+0Eh (read status, 8-bit interrupt
// acknowledge), and the mixer chip at P+4 (index) and P+5 (data). The DSP answers the version
// query with the machine's sb_dsp_version; from version 4 it also takes the rate command 41h
// and the C0h-family transfers.
//
// Output: while a transfer runs, the card pulls one byte from its DMA channel each period of
// its rate, in time order (a timer wakes it about every millisecond, and it also catches up
// before any access to its ports or to the DMA controllers). Each complete frame (one byte in
// mono, a left and a right byte in stereo) goes to the DAC at the moment its last byte came;
// the DAC's signal is resampled to the machine's 48 kHz by linear interpolation from one
// frame to the next, scaled by the mixer's master and voice volumes, and muted while the
// speaker is off. The end of every block raises the card's IRQ.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/machine/audio_output.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/virtual_time.h"

namespace pc {

class Machine;
class Timer;
class Dma;

class SoundBlaster : public PortDevice, public AudioSource {
  public:
    // Port offsets from the base.
    static constexpr uint16_t MIXER_INDEX = 0x4;
    static constexpr uint16_t MIXER_DATA = 0x5;
    static constexpr uint16_t DSP_RESET = 0x6;
    static constexpr uint16_t DSP_READ_DATA = 0xA;
    static constexpr uint16_t DSP_WRITE = 0xC;
    static constexpr uint16_t DSP_READ_STATUS = 0xE;
    static constexpr uint16_t FIRST_PORT = MIXER_INDEX;
    static constexpr uint16_t PORT_COUNT = DSP_READ_STATUS - MIXER_INDEX + 1;

    // Mixer chip registers.
    static constexpr uint8_t MIXER_RESET = 0x00;
    static constexpr uint8_t MIXER_VOICE_VOLUME = 0x04;
    static constexpr uint8_t MIXER_OUTPUT_CONTROL = 0x0E;  // bit 1: stereo
    static constexpr uint8_t MIXER_MASTER_VOLUME = 0x22;

    static constexpr uint8_t RESET_ANSWER = 0xAA;
    // How long the DSP takes over its work, as the program sees it through the status bits.
    static constexpr VirtualTime RESET_ANSWER_DELAY = 50 * PS_PER_US;
    static constexpr VirtualTime BYTE_BUSY_TIME = 4 * PS_PER_US;
    // The card pulls its bytes from DMA at least this often while a transfer runs.
    static constexpr VirtualTime FETCH_INTERVAL = PS_PER_MS;

    SoundBlaster(Machine& machine, Dma& dma);
    ~SoundBlaster() override;
    SoundBlaster(const SoundBlaster&) = delete;
    SoundBlaster& operator=(const SoundBlaster&) = delete;

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    void render(int32_t* mix, size_t frames) override;
    bool render_alone(int16_t* out, size_t frames) override;

    // For tests and traces; no side effects.
    uint16_t base_port() const { return base_; }
    bool speaker_on() const { return speaker_; }
    bool transfer_running() const { return transfer_.active; }
    bool transfer_stereo() const { return transfer_.stereo; }
    bool transfer_auto_initialise() const { return transfer_.auto_initialise; }
    uint64_t bytes_played() const { return bytes_played_; }
    uint64_t blocks_ended() const { return blocks_ended_; }
    // When the newest frame the DAC took came.
    VirtualTime newest_frame_at() const { return dac_queue_[dac_queue_.size() - 2].at; }
    uint8_t mixer_register(uint8_t index) const { return mixer_[index]; }
    // For tests: the output by its general rule alone, never by a cycle's pattern.
    void set_output_patterns(bool on) { patterns_on_ = on; }
    uint64_t output_frames_by_pattern() const { return frames_by_pattern_; }

  private:
    // k slots on: floor(k * P / R) picoseconds and k * P mod R.
    struct SlotStride {
        VirtualTime ps = 0;
        uint64_t remainder = 0;
    };
    // Slot n's time start + floor(n * P / R), with n * P mod R: the slots after it follow by
    // adding strides, the remainder carried.
    struct SlotClock {
        VirtualTime at = 0;
        uint64_t remainder = 0;
        // `den` is R; both remainders are below it, so their sum never wraps.
        void step(const SlotStride& s, uint64_t den) {
            remainder += s.remainder;
            const bool carry = remainder >= den;
            at += s.ps + carry;
            remainder -= carry ? den : 0;
        }
        VirtualTime ahead(const SlotStride& s, uint64_t den) const {
            return at + s.ps + (remainder >= den - s.remainder);
        }
    };
    struct Transfer {
        bool active = false;
        bool paused = false;
        bool auto_initialise = false;
        bool high_speed = false;  // takes no command until reset
        bool stereo = false;
        bool signed_samples = false;  // C0h family with mode bit 4
        uint32_t block_bytes = 0;
        uint32_t bytes_left = 0;
        // Byte slot n (n >= 1) of the transfer comes at start + n / byte rate.
        VirtualTime start = 0;
        uint64_t slots_done = 0;
        // The slot of the wake rearm worked out last and its time, kept while the slots and
        // the block stand still; at that very time the slots due are known without dividing.
        uint64_t armed_slot = ~uint64_t(0);
        VirtualTime armed_at = 0;
        uint64_t clock_number = 0;            // counts restarts of the slot clock
        uint64_t rate_num = 1, rate_den = 1;  // bytes per second
        // The same as picoseconds per byte, P / R in lowest terms: slot n is at n * P / R.
        uint64_t slot_ps_num = 1, slot_ps_den = 1;
        VirtualTime frame_period = 1;     // slot_time of one frame's bytes, at least 1
        uint64_t slots_per_interval = 1;  // at least one per FETCH_INTERVAL
        // The clock stands at slot slots_done + 1; the strides step it on by one and two
        // slots, and the interval's finds the wake's slot, all without dividing.
        SlotClock next;
        SlotStride one, two, interval;
        uint64_t slot_ps_reciprocal = 0;  // floor((2^64 - 1) / P)
        bool have_left = false;
        uint8_t left = 0x80;
    };
    // One frame the DAC took: when it came, how long the output leans from the frame before
    // to it (at most 512 us, at the slowest rate in stereo), and its level per side.
    struct DacFrame {
        // Members left as they are by default: take_bytes sizes the queue, then fills it.
        DacFrame() {}
        DacFrame(VirtualTime at_, uint32_t period_, int16_t left_, int16_t right_)
            : at(at_), period(period_), left(left_), right(right_) {}
        VirtualTime at;
        uint32_t period;
        int16_t left, right;
    };
    // The output's course through a run of frames on the regular slots of one slot clock:
    // a cycle of T picoseconds holds M frames and K output frames (T the least common multiple
    // of their periods), and for each output frame of the cycle the pattern says which frame
    // it hears (counted from the cycle's first) and with what weight. A cycle later everything
    // repeats, M frames on.
    struct OutputPattern {
        bool ready = false;
        uint64_t run = 0;                  // the run of frames it was made for
        uint64_t anchor_output_frame = 0;  // k_a: cycles start at k_a, k_a + K, ...
        uint64_t anchor_sequence = 0;      // the frame current at k_a, counted as queued
        VirtualTime anchor_at = 0;
        uint32_t period = 0;                           // of every frame
        uint64_t cycle_frames = 0, cycle_outputs = 0;  // M, K
        std::vector<VirtualTime> frame_at;             // M + 1, from anchor_at (to make it)
        std::vector<uint32_t> frame_of, weight;        // K entries
        // Each weight w as the 16-bit pair (w & 3, w >> 2), twice (left and right): 2K
        // entries, so that one multiply-add of a frame's rise (D, 4D) gives D * w.
        std::vector<uint32_t> weight_pairs;
    };
    // So many frames at most wait for an output that nobody takes (a machine without a host).
    static constexpr size_t DAC_QUEUE_LIMIT = 1 << 16;
    // Stands behind the last frame queued.
    static DacFrame never() { return DacFrame{~VirtualTime(0), 1, 0, 0}; }
    struct PendingByte {
        uint8_t value;
        VirtualTime ready_at;
    };

    // ---- DSP ----
    void reset_line(uint8_t value);
    void dsp_byte(uint8_t value);
    void run_command();
    uint8_t parameters_of(uint8_t command) const;
    void answer(uint8_t value);
    bool answer_ready() const;
    void start_transfer(uint32_t length_bytes, bool auto_initialise, bool high_speed, bool stereo);
    void stop_transfer();
    void set_time_constant(uint8_t value);
    void set_rate_hz(uint16_t rate_hz);
    void restart_slot_clock();
    VirtualTime slot_time(uint64_t n) const;      // from the transfer's start
    uint64_t slots_by(VirtualTime t) const;       // slots n >= 1 with n * P / R <= t, or one fewer
    uint64_t slots_come_by(VirtualTime t) const;  // exactly the slots n >= 1 by t
    SlotClock clock_at(uint64_t n) const;
    SlotStride stride_of(uint64_t k) const;
    uint64_t slots_due(VirtualTime now) const;  // from the next slot on, by now (not before it)
    bool legacy_stereo() const { return (mixer_[MIXER_OUTPUT_CONTROL] & 0x02) != 0; }

    // ---- output ----
    void catch_up();
    void take_copied(size_t wanted);
    void took(size_t slots, size_t got);
    void take_bytes(const uint8_t* bytes, size_t count);
    void prepare_frame_words();
    static void put_frame(DacFrame* f, VirtualTime at, uint64_t word);
    template <bool WHOLE_PS>
    DacFrame* take_mono(DacFrame* frame, const uint8_t* bytes, size_t count);
    template <bool WHOLE_PS>
    DacFrame* take_stereo(DacFrame* frame, const uint8_t* bytes, size_t count);
    void end_of_block();
    void rearm();
    void take_frame(VirtualTime at, uint8_t left, uint8_t right);
    void note_run(uint64_t first_slot, size_t count, uint64_t sequence);
    void drop_oldest_beyond_limit();
    // Once everything queued has been reached, or when nobody renders for long, the frame
    // the output is at and the one before it move to the front.
    void compact_dac_queue() {
        if (dac_head_ > 1 && (frames_coming() == 0 || dac_head_ >= DAC_QUEUE_LIMIT))
            drop_reached_frames();
    }
    void drop_reached_frames();
    size_t frames_coming() const { return dac_queue_.size() - 2 - dac_head_; }
    template <bool FULL_VOLUME, typename Sample>
    void play(Sample* out, size_t frames, uint64_t first);
    template <bool FULL_VOLUME, typename Sample>
    bool play_by_pattern(Sample* out, size_t frames, uint64_t first);
    void build_pattern(uint64_t first);
    template <bool FULL_VOLUME, typename Sample>
    static void hear(Sample* out, const DacFrame& before, const DacFrame& f, int64_t w,
                     int64_t gain_left, int64_t gain_right);
    // Four output frames by the pattern at full volume, with SSE2 (where the build has it).
    template <typename Sample>
    static void hear_four(Sample* out, const DacFrame* queue, size_t cycle_first,
                          const uint32_t* frame_of, const uint32_t* weight_pairs);
    bool slot_of(VirtualTime at, uint64_t& slot) const;
    template <typename Sample>
    void render_into(Sample* out, size_t frames);
    void reset_mixer();
    void refresh_gains();
    void output_changes() const;  // renders up to now before something audible changes

    Machine& machine_;
    Dma& dma_;
    Timer* timer_;
    uint16_t base_;
    uint8_t irq_;
    uint8_t dma_channel_;
    uint16_t version_;
    PortClaim ports_;

    // DSP state
    bool in_reset_ = false;
    std::deque<PendingByte> answers_;
    uint8_t last_read_ = 0xFF;
    uint8_t command_ = 0;
    bool have_command_ = false;
    uint8_t parameters_[3] = {};
    uint8_t parameters_seen_ = 0;
    VirtualTime busy_until_ = 0;
    bool speaker_ = false;
    bool irq_line_high_ = false;  // 8-bit interrupt raised and not yet acknowledged
    uint8_t time_constant_ = 0xA6;
    uint16_t rate_hz_ = 0;  // set by 41h; 0 = the time constant rules
    uint16_t block_length_field_ = 0x07FF;
    Transfer transfer_;
    uint64_t bytes_played_ = 0;
    uint64_t blocks_ended_ = 0;
    // The frames' last eight bytes by byte, for the period and sign they were made for.
    struct FrameWords {
        uint64_t left[256], right[256], both[256];
    };
    FrameWords frame_words_;
    uint64_t frame_words_key_ = ~uint64_t(0);

    // Mixer chip
    uint8_t mixer_index_ = 0;
    uint8_t mixer_[256] = {};
    int32_t gain_left_q16_ = 65536, gain_right_q16_ = 65536;

    // DAC: the frame the output is at (dac_head_), the one before it, those not yet reached by
    // the output, and a last one that never comes, so that the output steps through them by
    // index with no end test. A vector whose front is dropped by moving the head: no
    // allocation per frame.
    std::vector<DacFrame> dac_queue_;
    size_t dac_head_ = 0;
    uint64_t dac_dropped_ = 0;  // frames erased from the front: frame i is number dropped + i
    // The run of frames on the regular slots of the present slot clock: from frame number
    // regular_from_ to the newest, the next byte due in slot run_next_slot_.
    uint64_t regular_from_ = 0, regular_run_ = 0;
    uint64_t run_clock_ = 0, run_next_slot_ = 0;
    OutputPattern pattern_;
    bool patterns_on_ = true;
    uint64_t frames_without_pattern_ = 0;
    uint64_t frames_by_pattern_ = 0;
};

}  // namespace pc
