/*
 * Turns the viewer's key actions into files and into the one-line messages that report them.
 * Starting a recording picks a free file name and opens the writer or recorder; samples then
 * arrive through record(), while pictures go straight to the video recorder. Methods that start or
 * stop something return the line to say and leave showing it to the caller. A seek ends the video
 * before virtual time jumps, and the remark kept here is collected after the jump.
 */
#include "host/native/viewer_session.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "host/core/pictures/picture_scale.h"
#include "host/core/pictures/png.h"

namespace pc {

namespace fs = std::filesystem;

ScreenPicture picture_at_4_3(const ScreenPicture& picture) {
    // The same scaler as --screenshot with --aspect 4:3, so both give the same PNG.
    return scale_picture(picture, ASPECT_WIDTH, ASPECT_HEIGHT);
}

// Closes recordings still open at the end. The error line is dropped here, so a caller that wants
// to show it calls finish_recording() first.
ViewerSession::~ViewerSession() {
    finish_recording();
}

void ViewerSession::note(std::string line) {
    say(std::move(line), NOTE_TIME);
    // Set after say(), which clears the flag for every line it takes.
    is_note_ = true;
}

void ViewerSession::say(std::string line, Clock::duration for_how_long) {
    is_note_ = false;
    line_ = std::move(line);
    // A request for 10 s still ends after LONGEST_OVERLAY, 3 s.
    line_until_ = Clock::now() + std::min<Clock::duration>(for_how_long, LONGEST_OVERLAY);
}

// The reference points at the stored line, so the next say() changes what it reads.
const std::string& ViewerSession::overlay(Clock::time_point now) const {
    static const std::string none;
    return now < line_until_ ? line_ : none;
}

namespace {

// Drops the fraction and has no hours: 75.9 gives "1:15", 3725 gives "62:05".
std::string minutes_and_seconds(double seconds) {
    auto whole = static_cast<unsigned long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string ViewerSession::recording_indicator() const {
    std::string text;
    if (video_.recording())
        text = "REC " + video_file_.filename().string() + " " +
               minutes_and_seconds(video_.seconds_written());
    if (sound_) {
        if (!text.empty()) text += "  ";
        text += "REC " + sound_file_.filename().string() + " " +
                minutes_and_seconds(double(sound_->frames_written()) / WavWriter::RATE_HZ);
    }
    return text;
}

void ViewerSession::set_hint(std::string trigger, std::string hint) {
    hint_trigger_ = std::move(trigger);
    hint_ = std::move(hint);
}

// Output can arrive in pieces, so the search runs over the kept tail plus the new text: "Ca"
// followed by "rd?" still matches the trigger "Card?".
void ViewerSession::program_printed(const char* text, size_t length) {
    if (hint_trigger_.empty()) return;
    printed_tail_.append(text, length);
    if (printed_tail_.find(hint_trigger_) != std::string::npos) {
        say(hint_, NOTE_TIME);
        // An empty trigger also makes later calls return at once, until set_hint() gives another.
        hint_trigger_.clear();  // once
        printed_tail_.clear();
        return;
    }
    // Keeps only as many characters as the trigger has, enough for a match begun in this piece.
    // With a trigger of 5 and 12 characters held, the first 7 go.
    if (printed_tail_.size() > hint_trigger_.size())
        printed_tail_.erase(0, printed_tail_.size() - hint_trigger_.size());
}

std::string ViewerSession::take_seek_remark() {
    return std::exchange(seek_remark_, std::string());
}

fs::path ViewerSession::next_free(const char* name, const char* extension, int& counter) const {
    // --shot-dir is made when it is first needed; a failure shows as the file's own.
    std::error_code made;
    fs::create_directories(shot_dir_, made);
    for (;;) {
        char file[64];
        // The counter rises before each try, so numbering begins at 0001 and the next search goes
        // on from the last number given out.
        std::snprintf(file, sizeof file, "%s-%04d.%s", name, ++counter, extension);
        std::error_code ec;
        // With an error code exists() does not throw; on an error it gives false, and the path is
        // returned for the writer to fail on.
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
    // Kept only once the file is open, so a non-null sound_ means a recording is running.
    sound_ = std::move(writer);
    return "Recording " + sound_file_.filename().string();
}

void ViewerSession::record(const int16_t* left_right, size_t frames) {
    if (sound_) sound_->write(left_right, frames);
}

std::string ViewerSession::toggle_video_recording(const VideoOptions& options, VirtualTime now) {
    if (video_.recording()) return end_video_recording();
    // While the show stands still no picture is scanned and no sound is made: a recording
    // begun now and ended before it goes on would hold nothing.
    if (controller.paused()) return "Not recording while paused: press Space, then record";
    video_file_ = next_free("video", "mp4", video_counter_);
    std::string error;
    VideoStart start;
    start.options = options;
    start.tags = video_tags;
    start.from = now;
    if (!video_.start(video_file_, start, error)) return "Recording failed: " + error;
    return "Recording " + video_file_.filename().string();
}

std::string ViewerSession::end_video_recording() {
    if (!video_.recording()) return "";
    // Never an empty file: a recording that took no picture leaves none.
    if (!video_.has_picture()) {
        video_.abandon();
        return "Nothing recorded: the show did not move";
    }
    std::string error;
    if (!video_.finish(error)) return "Recording failed: " + error;
    return "Recorded " + video_file_.filename().string();
}

std::string ViewerSession::end_video_for_jump(const std::string& jump) {
    if (!video_.recording()) return "";
    // Read while the recorder is still running, for the line built after it has ended.
    double seconds = video_.seconds_written();
    std::string line = end_video_recording();
    // Only a line that begins this way reports a finished file; failures and empty recordings keep
    // their own wording. The prefix must match the one end_video_recording() returns.
    if (line.rfind("Recorded ", 0) == 0) {
        char length[32];
        std::snprintf(length, sizeof length, " (%.1f s)", seconds);
        line = "The " + jump + " ended the recording " + video_file_.filename().string() + length;
    }
    seek_remark_ = line;
    return line;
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
    // Released even when finishing failed, so the next toggle starts a new recording and a second
    // call finds no sound to finish.
    sound_.reset();
    return done ? video_failed : "Recording failed: " + error;
}

}  // namespace pc
