// What a recording is asked to be, as the command line and the window give it; the recorder
// itself (host/native/video/video_recorder.h) is the only one that reads it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/chips/vga.h"
#include "platform/machine/virtual_time.h"

namespace pc {

struct VideoOptions {
    static constexpr int NATIVE = 0;
    int width = 1440;  // even numbers: the sound and picture codecs halve the colour planes
    int height = 1080;
    int fps = NATIVE;  // NATIVE: every picture at the monitor's own rate
    int quality = 18;  // the H.264 constant rate factor: 0 lossless, 51 worst

    bool operator==(const VideoOptions&) const = default;
};

// The file's own description, written into every container.
struct VideoTags {
    std::string title, artist, year, comment;
};

enum class VideoContainer { MP4, MATROSKA, WEBM, APNG };

// The container a file name asks for by its ending (any case), or none.
std::optional<VideoContainer> video_container_of(const std::filesystem::path& file);

// Where the 4:3 picture lies in a frame of `width` x `height`: the largest 4:3 rectangle of
// even sides, centred at even offsets.
struct PictureArea {
    int x, y, width, height;
    bool operator==(const PictureArea&) const = default;
};
PictureArea picture_area(int width, int height);

// The monitor's frames, counted from power-on: frame n is the one whose scan `t` falls in.
inline constexpr uint64_t MONITOR_DOTS_PER_FRAME =
    uint64_t(Vga::DOTS_PER_LINE) * Vga::LINES_PER_FRAME;
inline uint64_t monitor_frame_at(VirtualTime t) {
    return events_by(t, Vga::DOT_CLOCK_HZ, 1) / MONITOR_DOTS_PER_FRAME;
}
inline VirtualTime monitor_frame_start(uint64_t frame) {
    return event_time(frame * MONITOR_DOTS_PER_FRAME, Vga::DOT_CLOCK_HZ, 1);
}

// The sound frames (at `rate_hz`, counted from power-on) of a clip of the monitor's frames: from
// the first at or after the start of the frame being scanned at `from` to the first at or
// after the start of the one being scanned at `to`, so that the sound begins and ends with
// the pictures.
struct SoundSpan {
    uint64_t first = 0;
    std::optional<uint64_t> end;

    static SoundSpan of_clip(VirtualTime from, std::optional<VirtualTime> to, uint64_t rate_hz) {
        auto first_at = [rate_hz](VirtualTime t) {
            return uint64_t(((unsigned __int128)t * rate_hz + PS_PER_SECOND - 1) / PS_PER_SECOND);
        };
        SoundSpan span{first_at(monitor_frame_start(monitor_frame_at(from))), std::nullopt};
        if (to) span.end = first_at(monitor_frame_start(monitor_frame_at(*to)));
        return span;
    }
    // Of `frames` frames from frame `first_frame` on: how many to skip, and how many then lie
    // in the span.
    std::pair<size_t, size_t> cut(uint64_t first_frame, size_t frames) const {
        uint64_t from = std::max(first, first_frame);
        uint64_t to = first_frame + frames;
        if (end) to = std::min(to, *end);
        if (to <= from) return {frames, 0};
        return {size_t(from - first_frame), size_t(to - from)};
    }
};

}  // namespace pc
