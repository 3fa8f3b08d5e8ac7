// What a recording is asked to be, as the command line and the window give it; the recorder
// itself (host/native/video/video_recorder.h) is the only one that reads it.
#pragma once

namespace pc {

struct VideoOptions {
    static constexpr int NATIVE = 0;
    int width = 1440;  // even numbers: the sound and picture codecs halve the colour planes
    int height = 1080;
    int fps = NATIVE;  // NATIVE: every picture at the monitor's own rate
    int quality = 18;  // the H.264 constant rate factor: 0 lossless, 51 worst

    bool operator==(const VideoOptions&) const = default;
};

}  // namespace pc
