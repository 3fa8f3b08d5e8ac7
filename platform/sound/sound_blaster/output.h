// The card's output: the DAC takes each complete frame (one byte in mono, a left and a right
// byte in stereo) at the moment its last byte came, and its signal is resampled to the
// machine's 48 kHz by linear interpolation from one frame to the next, scaled by the mixer's
// master and voice volumes, and muted while the speaker is off. The real DAC holds each level
// and filters it; leaning from frame to frame is the filter this output keeps.
//
// A transfer at a steady rate gives frames on a regular grid, and the output frames' course
// through them repeats every cycle of the two periods' least common multiple: such a run is
// played by its cycle's pattern, which gives what the general rule gives, only faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/virtual_time.h"
#include "platform/sound/sound_blaster/transfer.h"

namespace pc::sb {

class Output {
  public:
    Output();

    // Takes `count` bytes pulled in the transfer's next slots as frames; the transfer's clock
    // moves on over their slots.
    void take_bytes(Transfer& t, const uint8_t* bytes, size_t count);
    // One frame out of the transfer's slots (the DAC set to a level at a reset).
    void take_frame(VirtualTime at, uint32_t period, uint8_t left, uint8_t right);
    // Once everything queued has been reached, or when nobody renders for long, the frame
    // the output is at and the one before it move to the front.
    void compact_queue() {
        if (head_ > 1 && (frames_coming() == 0 || head_ >= QUEUE_LIMIT)) drop_reached_frames();
    }

    // What is heard: output frames from number `first` on, for the transfer in force.
    struct Listening {
        uint64_t first = 0;
        bool speaker = false;
        int32_t gain_left_q16 = 65536, gain_right_q16 = 65536;
    };
    // Adds into a mix, or writes the whole output (which never leaves 16 bits).
    void render(int32_t* mix, size_t frames, const Listening& l, const Transfer& t);
    void render_alone(int16_t* out, size_t frames, const Listening& l, const Transfer& t);

    // When the newest frame the DAC took came.
    VirtualTime newest_frame_at() const { return queue_[queue_.size() - 2].at; }
    void set_patterns(bool on) { patterns_on_ = on; }
    uint64_t frames_by_pattern() const { return frames_by_pattern_; }

  private:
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
    static constexpr size_t QUEUE_LIMIT = 1 << 16;
    // Stands behind the last frame queued.
    static DacFrame never() { return DacFrame{~VirtualTime(0), 1, 0, 0}; }

    void prepare_frame_words(const Transfer& t);
    static void put_frame(DacFrame* f, VirtualTime at, uint64_t word);
    template <bool WHOLE_PS>
    DacFrame* take_mono(Transfer& t, DacFrame* frame, const uint8_t* bytes, size_t count);
    template <bool WHOLE_PS>
    DacFrame* take_stereo(Transfer& t, DacFrame* frame, const uint8_t* bytes, size_t count);
    void note_run(const Transfer& t, uint64_t first_slot, size_t count, uint64_t sequence);
    void drop_oldest_beyond_limit();
    void drop_reached_frames();
    size_t frames_coming() const { return queue_.size() - 2 - head_; }
    template <typename Sample>
    void render_into(Sample* out, size_t frames, const Listening& l, const Transfer& t);
    template <bool FULL_VOLUME, typename Sample>
    void play(Sample* out, size_t frames, const Listening& l);
    template <bool FULL_VOLUME, typename Sample>
    bool play_by_pattern(Sample* out, size_t frames, const Listening& l);
    void build_pattern(uint64_t first, const Transfer& t);
    template <bool FULL_VOLUME, typename Sample>
    static void hear(Sample* out, const DacFrame& before, const DacFrame& f, int64_t w,
                     int64_t gain_left, int64_t gain_right);
    // Four output frames by the pattern at full volume, with SSE2 (where the build has it).
    template <typename Sample>
    static void hear_four(Sample* out, const DacFrame* queue, size_t cycle_first,
                          const uint32_t* frame_of, const uint32_t* weight_pairs);

    // The frames' last eight bytes by byte, for the period and sign they were made for.
    struct FrameWords {
        uint64_t left[256], right[256], both[256];
    };
    FrameWords frame_words_;
    uint64_t frame_words_key_ = ~uint64_t(0);

    // The frame the output is at (head_), the one before it, those not yet reached by the
    // output, and a last one that never comes, so that the output steps through them by
    // index with no end test. A vector whose front is dropped by moving the head: no
    // allocation per frame.
    std::vector<DacFrame> queue_;
    size_t head_ = 0;
    uint64_t dropped_ = 0;  // frames erased from the front: frame i is number dropped + i
    // The run of frames on the regular slots of the present slot clock: from frame number
    // regular_from_ to the newest, the next byte due in slot run_next_slot_.
    uint64_t regular_from_ = 0, regular_run_ = 0;
    uint64_t run_clock_ = 0, run_next_slot_ = 0;
    OutputPattern pattern_;
    bool patterns_on_ = true;
    uint64_t frames_without_pattern_ = 0;
    uint64_t frames_by_pattern_ = 0;
};

}  // namespace pc::sb
