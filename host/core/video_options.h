// What a recording is asked to be, as the command line and the window give it; the recorder
// itself (host/native/video_recorder.h) is the only one that reads it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace pc
