// The boundary between the host and its video recorder module. Encoding an MP4 takes
// FFmpeg's libraries, and with them some hundred more shared libraries that the dynamic
// loader would otherwise resolve at every start; so the encoder lives in a module of its own
// (video_recorder.so beside the executable) that is opened on the first recording. The
// module has one entry point, which makes an engine; VideoRecorder (video_recorder.h) is the
// host's face of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/chips/vga.h"
#include "platform/machine/virtual_time.h"

namespace pc {

struct VideoStart;

// Raised whenever the engine's interface changes, so that a module left over from another
// build is refused instead of called wrongly.
inline constexpr int VIDEO_ENGINE_VERSION = 2;
// The module's file name, and the name of its entry point.
inline constexpr const char* VIDEO_MODULE_FILE = "video_recorder.so";
inline constexpr const char* VIDEO_ENGINE_ENTRY = "make_video_engine";

// What the engine tells the host about its temporary file, which a stop signal that cannot
// wait must still delete: the host's clean-up list lives in the executable, not the module.
struct VideoFileHooks {
    bool (*file_made)(const std::filesystem::path& file);
    void (*file_done)(const std::filesystem::path& file);
};

// One recorder; the operations are those of VideoRecorder, which documents them.
class VideoEngine {
  public:
    virtual ~VideoEngine() = default;
    virtual bool start(const std::filesystem::path& file, const VideoStart& start,
                       std::string& error) = 0;
    virtual bool recording() const = 0;
    virtual bool has_picture() const = 0;
    virtual void push_picture(const ScreenPicture& picture, VirtualTime scanned_at) = 0;
    virtual void push_same_picture(VirtualTime scanned_at) = 0;
    virtual void push_audio(const int16_t* left_right, size_t frames, uint64_t first_frame) = 0;
    virtual bool finish(std::string& error) = 0;
    virtual void abandon() = 0;
    virtual const std::string& error() const = 0;
    virtual uint64_t frames_written() const = 0;
    virtual uint64_t audio_frames_written() const = 0;
    virtual double seconds_written() const = 0;
};

// The entry point: a new engine, or nullptr when `version` is not the module's own.
using MakeVideoEngine = VideoEngine* (*)(int version, const VideoFileHooks& hooks);

}  // namespace pc
