// What the window's viewer keeps across the runs that seeks start: the pause state, the keys
// the window gave on the present timeline, the recording started by key, the numbering of
// the files it writes, and the overlay's line.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/core/sinks.h"
#include "host/native/video/video_recorder.h"
#include "host/core/viewer/controller.h"
#include "host/core/sound/wav.h"
#include "platform/chips/vga.h"

namespace pc {

// Thrown from the host to power the machine on again with `plan`. It is no std::exception,
// so that no program's handler takes it for its own.
struct HostSeek {
    ReplayPlan plan;
};

class ViewerSession : public SoundSink {
  public:
    using Clock = std::chrono::steady_clock;
    // How long the overlay's line stays after a key, and after a note of the machine or a
    // hint; it never covers the picture longer than LONGEST_OVERLAY, paused or not.
    static constexpr auto OVERLAY_TIME = std::chrono::milliseconds(2500);
    static constexpr auto NOTE_TIME = std::chrono::milliseconds(3000);
    static constexpr auto LONGEST_OVERLAY = std::chrono::milliseconds(3000);

    explicit ViewerSession(std::filesystem::path shot_dir) : shot_dir_(std::move(shot_dir)) {}
    ~ViewerSession() override;

    ViewerController controller;
    // The window's keys on the timeline being shown; a seek back keeps those before it.
    std::vector<KeyBatch> keys_given;

    // The overlay's line and how long it shows.
    void say(std::string line, Clock::duration for_how_long = OVERLAY_TIME);
    // A note of the machine, said for NOTE_TIME.
    void note(std::string line);
    // The line to show now ("" for none).
    const std::string& overlay(Clock::time_point now) const;
    // Whether the line showing now is a note of the machine.
    bool note_showing(Clock::time_point now) const { return is_note_ && now < line_until_; }
    // The corner's indicator while a recording started by key runs: what and how long so
    // far, "" when none runs.
    std::string recording_indicator() const;

    // Shown once, for NOTE_TIME, the first time the program prints `trigger` (the sound
    // menu's question, with the answers that give each card).
    void set_hint(std::string trigger, std::string hint);
    // Text the program printed.
    void program_printed(const char* text, size_t length);

    // What a seek ended on its way (a recording); then forgotten.
    std::string take_seek_remark();

    // Writes the picture as a 4:3 PNG under the next free number; returns the line to say.
    std::string save_screenshot(const ScreenPicture& picture);
    // Starts or stops the WAV recording; returns the line to say.
    std::string toggle_sound_recording();
    void record(const int16_t* left_right, size_t frames);
    // The sound recording started by key, as a sink of the run.
    void take_sound(const int16_t* left_right, size_t frames, uint64_t) override {
        record(left_right, frames);
    }
    // What the recordings started by key are tagged with.
    VideoTags video_tags;
    // Starts or stops the MP4 recording, from the frame scanned at `now`; returns the line
    // to say.
    std::string toggle_video_recording(const VideoOptions& options, VirtualTime now);
    VideoRecorder* video_being_recorded() { return video_.recording() ? &video_ : nullptr; }
    // The recorder of the recordings started by key, running or not.
    VideoRecorder& video_recorder() { return video_; }
    // Ends the MP4 recording, as a seek must: virtual time is about to jump. Returns the line
    // to say ("" when none was running).
    std::string end_video_recording();
    // The same for a seek or restart (`jump`), with a line that says the jump ended it, which
    // take_seek_remark() gives again when the seek arrives.
    std::string end_video_for_jump(const std::string& jump);
    // Finishes the recordings still running at the end; returns an error line or "".
    std::string finish_recording();

    // When the seek now under way began on the host, for the overlay and --stats.
    Clock::time_point seek_started{};

  private:
    // The first NAME-NNNN.EXTENSION in the shot directory that does not exist yet.
    std::filesystem::path next_free(const char* name, const char* extension, int& counter) const;

    std::filesystem::path shot_dir_;
    int shot_counter_ = 0, sound_counter_ = 0;
    std::unique_ptr<WavWriter> sound_;
    std::filesystem::path sound_file_;
    int video_counter_ = 0;
    VideoRecorder video_;
    std::filesystem::path video_file_;
    std::string line_;
    Clock::time_point line_until_{};
    bool is_note_ = false;
    std::string hint_trigger_, hint_;
    std::string printed_tail_;  // the end of what was printed, for a trigger split in two
    std::string seek_remark_;
};

// The picture at the monitor's 4:3, 640x480, as --screenshot with --aspect 4:3 makes it.
ScreenPicture picture_at_4_3(const ScreenPicture& picture);

}  // namespace pc
