/*
 * Forwards a recording to an engine that lives in a separately loaded module. The first start
 * loads the engine, and it then stays for later recordings; until there is one, the other calls do
 * nothing or give empty answers. The wrapper keeps the recording's range in monitor frames itself,
 * so that a caller can ask whether a picture is wanted before drawing it.
 */
#include "host/native/video/video_recorder.h"

#include "host/core/cleanup.h"
#include "host/native/host_module.h"
#include "host/native/video/video_recorder_engine.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

const VideoFileHooks CLEANUP_HOOKS{
    [](const fs::path& file) { return cleanup::add(file); },
    [](const fs::path& file) { cleanup::forget(file); },
};

// Two failures end in a null engine: the entry point was not found, with the reason in `why`, or
// the module refused the version. `error` is written in these cases alone.
std::unique_ptr<VideoEngine> load_engine(const fs::path& module, std::string& error) {
    std::string why;
    auto make = reinterpret_cast<MakeVideoEngine>(module_entry(module, VIDEO_ENGINE_ENTRY, why));
    VideoEngine* engine = make ? make(VIDEO_ENGINE_VERSION, CLEANUP_HOOKS) : nullptr;
    if (make && !engine) why = module.string() + ": a module of another build";
    if (!engine) error = "video recording is not available: " + why;
    return std::unique_ptr<VideoEngine>(engine);
}

// error() returns a reference, so the empty answer needs an object that outlives the call.
const std::string NO_ERROR;

}  // namespace

VideoRecorder::VideoRecorder() : VideoRecorder(host_file(VIDEO_MODULE_FILE)) {}

VideoRecorder::VideoRecorder(fs::path module) : module_(std::move(module)) {}

// Defined here because the header only declares VideoEngine, and unique_ptr needs the whole type
// to delete it.
VideoRecorder::~VideoRecorder() = default;

bool VideoRecorder::start(const fs::path& file, const VideoOptions& options, VirtualTime from,
                          std::string& error) {
    VideoStart start_with;
    start_with.options = options;
    start_with.from = from;
    return start(file, start_with, error);
}

bool VideoRecorder::start(const fs::path& file, const VideoStart& start, std::string& error) {
    // A failed load leaves engine_ null, so the next start tries again.
    if (!engine_) engine_ = load_engine(module_, error);
    if (!engine_ || !engine_->start(file, start, error)) return false;
    first_frame_ = monitor_frame_at(start.from);
    end_frame_.reset();
    if (start.to) end_frame_ = monitor_frame_at(*start.to);
    return true;
}

bool VideoRecorder::recording() const {
    return engine_ && engine_->recording();
}

bool VideoRecorder::takes(VirtualTime scanned_at) const {
    if (!recording()) return false;
    uint64_t frame = monitor_frame_at(scanned_at);
    // The end frame itself is outside: from 100 to 103, frames 100, 101 and 102 are taken.
    return frame >= first_frame_ && (!end_frame_ || frame < *end_frame_);
}

bool VideoRecorder::has_picture() const {
    return engine_ && engine_->has_picture();
}

void VideoRecorder::push_picture(const ScreenPicture& picture, VirtualTime scanned_at) {
    if (engine_) engine_->push_picture(picture, scanned_at);
}

void VideoRecorder::push_same_picture(VirtualTime scanned_at) {
    if (engine_) engine_->push_same_picture(scanned_at);
}

void VideoRecorder::push_audio(const int16_t* left_right, size_t frames, uint64_t first_frame) {
    if (engine_) engine_->push_audio(left_right, frames, first_frame);
}

bool VideoRecorder::finish(std::string& error) {
    return !engine_ || engine_->finish(error);
}

void VideoRecorder::abandon() {
    if (engine_) engine_->abandon();
}

const std::string& VideoRecorder::error() const {
    return engine_ ? engine_->error() : NO_ERROR;
}

uint64_t VideoRecorder::frames_written() const {
    return engine_ ? engine_->frames_written() : 0;
}

uint64_t VideoRecorder::audio_frames_written() const {
    return engine_ ? engine_->audio_frames_written() : 0;
}

double VideoRecorder::seconds_written() const {
    return engine_ ? engine_->seconds_written() : 0;
}

}  // namespace pc
