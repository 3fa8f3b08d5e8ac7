// What the video module knows of each container it writes: the muxer, the codecs and the name
// for messages; and the text chunks (the tags) an animated PNG gets after it is written, since
// FFmpeg's animated PNG muxer writes none. Part of the video recorder module only.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/core/video_options.h"

namespace pc {

// FFmpeg's words for an error code.
std::string av_error(int code);

struct ContainerSpec {
    const char* muxer;
    const char* video_codec;
    const char* audio_codec;  // nullptr: no sound
    const char* name;         // for messages
};

ContainerSpec spec_of(VideoContainer container);

// Text chunks of a PNG file, keyword and text, put after its header chunk; empty texts are
// left out.
bool add_png_text(const std::filesystem::path& file,
                  const std::vector<std::pair<std::string, std::string>>& texts,
                  std::string& error);

}  // namespace pc
