// What the options and the encoder module both need to agree on about a video's file and
// frame: built into each of them.
#include <algorithm>
#include <cctype>

#include "host/core/video_options.h"

namespace pc {

std::optional<VideoContainer> video_container_of(const std::filesystem::path& file) {
    std::string ending = file.extension().string();
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ending == ".mp4") return VideoContainer::MP4;
    if (ending == ".mkv") return VideoContainer::MATROSKA;
    if (ending == ".webm") return VideoContainer::WEBM;
    if (ending == ".apng") return VideoContainer::APNG;
    return std::nullopt;
}

PictureArea picture_area(int width, int height) {
    // Width over height against 4 over 3, in whole numbers.
    int64_t w = width, h = height;
    PictureArea area{0, 0, width, height};
    if (w * 3 > h * 4) {
        area.width = int(h * 4 / 3) & ~1;
    } else if (w * 3 < h * 4) {
        area.height = int(w * 3 / 4) & ~1;
    }
    area.x = ((width - area.width) / 2) & ~1;
    area.y = ((height - area.height) / 2) & ~1;
    return area;
}

}  // namespace pc
