// Debian's ffprobe and ffmpeg as independent readers of the video files the host writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pc::testing {

// What a shell command prints on standard output.
std::vector<uint8_t> command_bytes(const std::string& command);
std::string command_text(const std::string& command);

// ffprobe's figures of a media file, by stream type: "video.codec_name", "video.width",
// "video.height", "video.r_frame_rate", "video.nb_read_frames" (frames counted by decoding),
// "video.duration", "video.start_time", the same of "audio." with "sample_rate" and
// "channels", and "format.duration". Empty when the file cannot be read.
std::map<std::string, std::string> probe_media(const std::filesystem::path& file);

}  // namespace pc::testing
