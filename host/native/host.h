// The native host's side of one run on one machine: what the machine tells its host (pictures,
// sound, text, files, pace) goes to the sinks and the window; the window's keys go to the
// machine or to the viewer; the pace keeps virtual time with the sound device or the clock.
// The parts it is made of (timed keys, picture cache, screenshots, replay, file ledger, the
// sink interfaces) are host-neutral and live in host/core. run_host.h starts runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/exit_status.h"
#include "host/core/file_ledger.h"
#include "host/core/sound/gain.h"
#include "host/core/options/options.h"
#include "host/core/pacer.h"
#include "host/core/pictures/picture_cache.h"
#include "host/core/pictures/screenshots.h"
#include "host/core/sinks.h"
#include "host/core/timed_keys.h"
#include "host/core/viewer/controller.h"
#include "host/core/viewer/replay.h"
#include "host/native/native_sinks.h"
#include "platform/machine/machine.h"
#include "platform/chips/vga.h"

namespace pc {

class HostWindow;
class ViewerSession;
class AudioDevice;
class Terminal;
class WavWriter;
class VideoRecorder;
class ProgressLine;
class RealTimeStats;

// Thrown from pace() or wait_for_input() to abandon the run: the window was closed or a stop
// signal came. It is no std::exception, so that no program's handler takes it for its own.
struct HostStop {
    int exit_code;
    bool until = false;  // the run reached its --until time
};

// What the host works with; any of them may be missing (headless runs have no window and no
// sound device, and a terminal only when standard input is one).
struct HostDevices {
    HostWindow* window = nullptr;
    AudioDevice* audio = nullptr;
    Terminal* terminal = nullptr;
    WavWriter* wav = nullptr;
    ViewerSession* viewer = nullptr;   // the window's own keys; with a window only
    VideoRecorder* video = nullptr;    // fed while it is recording
    ProgressLine* progress = nullptr;  // headless runs on a terminal
    RealTimeStats* stats = nullptr;    // --stats of a window run
};

class Host : public HostLink {
  public:
    // Arms the timers of the timed keys and screenshots and types the keys ahead; with a
    // viewer, gives the plan's keys again and runs headless to its target.
    Host(Machine& machine, const HostOptions& options, HostDevices devices,
         const ReplayPlan& plan = {}, std::string name = "machine");
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- HostLink ------------------------------------------------------------------------
    void frame_scanned(Vga& vga, VirtualTime at) override;
    void audio_frames(const int16_t* left_right, size_t frames) override;
    void console_text(const char* text, size_t length) override;
    void pace(VirtualTime now) override;
    bool wait_for_input(VirtualTime now, VirtualTime until) override;
    void file_created(const std::filesystem::path& path) override;
    void file_deleted(const std::filesystem::path& path) override;
    void machine_note(const std::string& text) override;

    // Files the programs created and have not deleted (yet).
    const std::set<std::filesystem::path>& files_left() const { return files_.files_left(); }
    // After an abandoned run: deletes them, returns how many went.
    size_t delete_files_left() { return files_.delete_files_left(); }
    // After a finished run: they are the user's now.
    void keep_files_left() { files_.keep_files_left(); }
    // Screenshots whose time the run never reached.
    std::vector<TimedScreenshot> screenshots_missed() const { return screenshots_.missed(); }
    // Screenshots that could not be written, one line each.
    const std::vector<std::string>& screenshot_errors() const { return screenshots_.errors(); }
    size_t screenshots_taken() const { return screenshots_.taken(); }
    // The sound the host put out, after --gain.
    const SoundGain& gain() const { return gain_; }
    // Whether the run is still on its way, headless, to a seek's target.
    bool seeking() const { return replay_.seeking(); }
    // After the program ended: a note of the machine still on the window's screen stays there
    // until its time is up, a key or a stop signal comes, or the window is closed, so that
    // the window does not vanish with the reason unsaid.
    void show_last_note();

  private:
    using Clock = std::chrono::steady_clock;

    void show_progress(VirtualTime now);
    // The recording being fed: the one of --video, or else the one started by key.
    VideoRecorder* video_being_recorded() const;
    void check_stop();
    bool until_pending(VirtualTime now) const;
    void take_terminal_keys();
    // Window events, at most every few host milliseconds, and every new picture.
    void service_window(VirtualTime now, Clock::time_point host_now, bool force_pump);
    enum class Present { WHEN_CHANGED, ALWAYS };
    void present(Clock::time_point host_now, Present when);

    // ---- the viewer (host_viewer.cpp) -----------------------------------------------------
    void arm_plan(const ReplayPlan& plan);
    // Window keys for the machine, given a moment later through a timer and kept for replays.
    void take_window_codes(VirtualTime now, const std::vector<uint8_t>& codes);
    void take_viewer_keys(VirtualTime now, const std::vector<ViewerKey>& keys);
    void seek(VirtualTime now, VirtualTime target);
    void start_fast_forward(VirtualTime target, bool pause_after);
    void arrive(VirtualTime at, bool pause);
    // The machine stands still here until a key lets it go on (or stop, or seek).
    void stand_still(VirtualTime now);
    void end_frame_step(VirtualTime at);

    // ---- pacing (host_pacing.cpp) ---------------------------------------------------------
    void restart_clock(VirtualTime now);
    // The monotonic clock as the pacer reads it.
    static int64_t host_ns(Clock::time_point host_now);
    // With sound, the sound device is the reference: the machine keeps just enough queued.
    void keep_ahead_of(AudioDevice& audio, VirtualTime now);

    Machine& machine_;
    HostOptions options_;
    std::string name_;
    HostDevices devices_;
    bool real_time_;
    // What feeds the run and what it leaves; they arm their timers in this order.
    TimedKeys keys_;
    PictureCache pictures_;  // the last picture scanned, when a sink asks for one
    Screenshots screenshots_;
    Replay replay_;
    FileLedger files_;
    SoundGain gain_;
    // Where the pictures and the sound go.
    WindowSink window_sink_;
    std::optional<SpeakerSink> speaker_sink_;
    std::optional<WavSink> wav_sink_;
    std::optional<VideoSink> video_sink_;         // --video
    std::optional<VideoSink> viewer_video_sink_;  // the recording started by key
    PictureSinks picture_sinks_;
    SoundSinks sound_sinks_;
    // The window
    Clock::time_point last_pump_{};
    std::vector<uint8_t> codes_;
    std::vector<ViewerKey> viewer_keys_;
    std::string overlay_shown_;  // the overlay line of the last present
    // Pacing: the monotonic reference, while no sound device paces the machine.
    uint64_t paces_ = 0;
    Pacer pacer_;
};

}  // namespace pc
