// A GF1 voice's steady stretch: a fixed volume and pan, no ramp, and every position short of
// the voice's end, so that nothing but the position moves. Each frame adds the interpolated
// level times the left and right weights into a pair of sums.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

struct Gf1SteadyRun {
    static constexpr uint32_t DRAM_BYTES = 1u << 20;
    static constexpr uint32_t FRACTION_BITS = 10;  // positions count 1/1024 samples

    const uint8_t* dram;  // DRAM_BYTES of sample memory
    uint32_t position;    // of the first frame
    uint32_t step;        // per frame
    size_t count;         // frames
    double left_weight, right_weight;
};

// Adds the run's frames into sums (left and right of each frame side by side) and returns
// the position after the last frame. Takes add_steady_frames_wide where it can.
uint32_t add_steady_frames(const Gf1SteadyRun& run, double* sums);

// One frame at a time: the general form.
uint32_t add_steady_frames_plain(const Gf1SteadyRun& run, double* sums);

// Four frames a step where the machine has the vector unit for it, a sample and the one after
// it in one load: only where no frame's next sample wraps round to address 0. Returns how many
// frames it added (a multiple of four; 0 when it cannot), the same sums as the plain form.
size_t add_steady_frames_wide(const Gf1SteadyRun& run, double* sums);

}  // namespace pc
