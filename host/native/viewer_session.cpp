#include "host/native/viewer_session.h"

#include <cstdio>
#include <system_error>

#include "host/core/pictures/picture_scale.h"
#include "host/core/pictures/png.h"

namespace pc {

namespace fs = std::filesystem;

ScreenPicture picture_at_4_3(const ScreenPicture& picture) {
    // The same scaler as --screenshot with --aspect 4:3, so both give the same PNG.
    return scale_picture(picture, ASPECT_WIDTH, ASPECT_HEIGHT);
}

ViewerSession::~ViewerSession() {
    finish_recording();
}

void ViewerSession::say(std::string line) {
    line_ = std::move(line);
    line_until_ = Clock::now() + OVERLAY_TIME;
}

const std::string& ViewerSession::overlay(Clock::time_point now) const {
    static const std::string none;
    return controller.paused() || now < line_until_ ? line_ : none;
}

fs::path ViewerSession::next_free(const char* name, const char* extension, int& counter) const {
    for (;;) {
        char file[64];
        std::snprintf(file, sizeof file, "%s-%04d.%s", name, ++counter, extension);
        std::error_code ec;
        if (!fs::exists(shot_dir_ / file, ec)) return shot_dir_ / file;
    }
}

std::string ViewerSession::save_screenshot(const ScreenPicture& picture) {
    fs::path file = next_free("shot", "png", shot_counter_);
    std::string error;
    if (!write_png(picture_at_4_3(picture), file, error)) return "Screenshot failed: " + error;
    return "Saved " + file.filename().string();
}

std::string ViewerSession::toggle_sound_recording() {
    if (sound_) {
        std::string error = finish_recording();
        return error.empty() ? "Recorded " + sound_file_.filename().string() : error;
    }
    sound_file_ = next_free("sound", "wav", sound_counter_);
    auto writer = std::make_unique<WavWriter>();
    std::string error;
    if (!writer->open(sound_file_, error)) return "Recording failed: " + error;
    sound_ = std::move(writer);
    return "Recording " + sound_file_.filename().string();
}

void ViewerSession::record(const int16_t* left_right, size_t frames) {
    if (sound_) sound_->write(left_right, frames);
}

std::string ViewerSession::toggle_video_recording(const VideoOptions& options, VirtualTime now) {
    if (video_.recording()) return end_video_recording();
    video_file_ = next_free("video", "mp4", video_counter_);
    std::string error;
    if (!video_.start(video_file_, options, now, error)) return "Recording failed: " + error;
    return "Recording " + video_file_.filename().string();
}

std::string ViewerSession::end_video_recording() {
    if (!video_.recording()) return "";
    std::string error;
    if (!video_.finish(error)) return "Recording failed: " + error;
    return "Recorded " + video_file_.filename().string();
}

std::string ViewerSession::finish_recording() {
    std::string video_failed;
    if (video_.recording()) {
        std::string error;
        if (!video_.finish(error)) video_failed = "Recording failed: " + error;
    }
    if (!sound_) return video_failed;
    std::string error;
    bool done = sound_->finish(error);
    sound_.reset();
    return done ? video_failed : "Recording failed: " + error;
}

}  // namespace pc
