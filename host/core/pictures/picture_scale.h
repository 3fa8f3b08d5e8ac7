// Pictures at the monitor's shape. 320x200 and 640x400 are shown on a 4:3 screen, so their
// pixels are taller than wide. A picture is first enlarged by whole numbers per axis (nearest
// neighbour, the smallest factors that reach the target size) so that pixel edges stay sharp,
// then brought to the exact target by averaging over each target pixel's area: only the pixels
// on a boundary between two source pixels are blended.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/chips/vga.h"

namespace pc {

// The size of a screenshot at the monitor's shape: the window's shape at scale 1.
inline constexpr int ASPECT_WIDTH = 640;
inline constexpr int ASPECT_HEIGHT = 480;

// How one axis of the target is made from the source: for every target position, the source
// positions that cover it and their shares of it, in 1/SHARE_ONE (they add up to SHARE_ONE).
class AxisTaps {
  public:
    static constexpr uint32_t SHARE_ONE = 256;
    struct Tap {
        int source;
        uint32_t share;
    };

    AxisTaps() = default;
    AxisTaps(int source_size, int target_size);

    int source_size() const { return source_size_; }
    int target_size() const { return int(first_.size()) - 1; }
    // Taps of target position i: [begin(i), end(i)).
    const Tap* begin(int i) const { return taps_.data() + first_[size_t(i)]; }
    const Tap* end(int i) const { return taps_.data() + first_[size_t(i) + 1]; }

  private:
    int source_size_ = 0;
    std::vector<Tap> taps_;
    std::vector<uint32_t> first_{0};
};

// Scales pictures of one size to one target size; keeps its tables for the next picture of
// the same source size, as a recording does for every frame.
class PictureScaler {
  public:
    PictureScaler(int width, int height) : width_(width), height_(height) {}

    // `picture` at the target size (a picture already of that size comes back as it is).
    const ScreenPicture& scale(const ScreenPicture& picture);

  private:
    int width_, height_;
    AxisTaps columns_, rows_;
    std::vector<uint16_t> row_sums_;     // the source rows scaled across, 3 channels a pixel
    std::vector<uint32_t> packed_rows_;  // the same rounded to pixels
    std::vector<uint32_t> column_sums_;  // one target row on its way down
    ScreenPicture out_;
};

// One picture at the target size, for a screenshot.
ScreenPicture scale_picture(const ScreenPicture& picture, int width, int height);

}  // namespace pc
