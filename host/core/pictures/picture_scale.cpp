#include "host/core/pictures/picture_scale.h"

#include <algorithm>
#include <cassert>

namespace pc {

AxisTaps::AxisTaps(int source_size, int target_size) : source_size_(source_size) {
    assert(source_size > 0 && target_size > 0);
    const uint64_t source = uint64_t(source_size), target = uint64_t(target_size);
    const uint64_t factor = std::max<uint64_t>(1, (target + source - 1) / source);
    // In units of 1/target of an enlarged pixel, target pixel i covers
    // [i * enlarged, (i + 1) * enlarged) and source pixel s covers
    // [s * factor * target, (s + 1) * factor * target).
    const uint64_t enlarged = source * factor;
    const uint64_t source_span = factor * target;
    first_.reserve(size_t(target_size) + 1);
    for (uint64_t i = 0; i < target; ++i) {
        const uint64_t from = i * enlarged, to = from + enlarged;
        uint32_t given = 0;
        size_t start = taps_.size();
        for (uint64_t s = from / source_span; s < source && s * source_span < to; ++s) {
            uint64_t overlap =
                std::min(to, (s + 1) * source_span) - std::max(from, s * source_span);
            uint32_t share = uint32_t((overlap * SHARE_ONE + enlarged / 2) / enlarged);
            if (share == 0) continue;
            taps_.push_back({int(s), share});
            given += share;
        }
        if (taps_.size() == start) taps_.push_back({int(from / source_span), 0});
        // Rounding may leave the shares a little off their sum; the largest takes the rest.
        auto largest =
            std::max_element(taps_.begin() + long(start), taps_.end(),
                             [](const Tap& a, const Tap& b) { return a.share < b.share; });
        largest->share = largest->share + SHARE_ONE - given;
        first_.push_back(uint32_t(taps_.size()));
    }
}

const ScreenPicture& PictureScaler::scale(const ScreenPicture& picture) {
    // An empty picture (no screen yet) stays empty.
    if (picture.width == width_ && picture.height == height_) return picture;
    if (picture.width <= 0 || picture.height <= 0) return picture;
    if (columns_.source_size() != picture.width || columns_.target_size() != width_)
        columns_ = AxisTaps(picture.width, width_);
    if (rows_.source_size() != picture.height || rows_.target_size() != height_)
        rows_ = AxisTaps(picture.height, height_);
    out_.width = width_;
    out_.height = height_;
    out_.rgb.resize(size_t(width_) * size_t(height_));

    // Across first, every source row; then down, each target row from the few source rows
    // that cover it. The sums of the first pass are at most 255 * SHARE_ONE: 16 bits.
    const size_t channels = size_t(width_) * 3;
    row_sums_.resize(channels * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        uint16_t* row = row_sums_.data() + size_t(y) * channels;
        const uint32_t* source = picture.rgb.data() + size_t(y) * size_t(picture.width);
        for (int x = 0; x < width_; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            for (const AxisTaps::Tap* t = columns_.begin(x); t != columns_.end(x); ++t) {
                uint32_t pixel = source[t->source];
                r += (pixel >> 16 & 0xFF) * t->share;
                g += (pixel >> 8 & 0xFF) * t->share;
                b += (pixel & 0xFF) * t->share;
            }
            row[3 * x] = uint16_t(r);
            row[3 * x + 1] = uint16_t(g);
            row[3 * x + 2] = uint16_t(b);
        }
    }
    // Most target rows lie within one source row: they are that row across, rounded, as is.
    constexpr uint32_t HALF_SHARE = AxisTaps::SHARE_ONE / 2;
    packed_rows_.resize(size_t(width_) * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        const uint16_t* row = row_sums_.data() + size_t(y) * channels;
        uint32_t* packed = packed_rows_.data() + size_t(y) * size_t(width_);
        for (int x = 0; x < width_; ++x)
            packed[x] = (row[3 * x] + HALF_SHARE) / AxisTaps::SHARE_ONE << 16 |
                        (row[3 * x + 1] + HALF_SHARE) / AxisTaps::SHARE_ONE << 8 |
                        (row[3 * x + 2] + HALF_SHARE) / AxisTaps::SHARE_ONE;
    }
    constexpr uint32_t ONE = AxisTaps::SHARE_ONE * AxisTaps::SHARE_ONE;
    column_sums_.resize(channels);
    for (int y = 0; y < height_; ++y) {
        uint32_t* target = out_.rgb.data() + size_t(y) * size_t(width_);
        if (rows_.end(y) - rows_.begin(y) == 1) {
            const uint32_t* packed =
                packed_rows_.data() + size_t(rows_.begin(y)->source) * size_t(width_);
            std::copy(packed, packed + width_, target);
            continue;
        }
        uint32_t* sums = column_sums_.data();
        std::fill(sums, sums + channels, ONE / 2);
        for (const AxisTaps::Tap* t = rows_.begin(y); t != rows_.end(y); ++t) {
            const uint16_t* row = row_sums_.data() + size_t(t->source) * channels;
            const uint32_t share = t->share;
            for (size_t i = 0; i < channels; ++i) sums[i] += uint32_t(row[i]) * share;
        }
        for (int x = 0; x < width_; ++x)
            target[x] =
                (sums[3 * x] / ONE) << 16 | (sums[3 * x + 1] / ONE) << 8 | (sums[3 * x + 2] / ONE);
    }
    return out_;
}

ScreenPicture scale_picture(const ScreenPicture& picture, int width, int height) {
    PictureScaler scaler(width, height);
    return scaler.scale(picture);
}

}  // namespace pc
