// The host side of a run: the machine's options, the window, the sound device, the terminal,
// the screenshots and the recording, and real-time pacing. run_host is the one entry that
// every host executable's main() calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/gain.h"
#include "host/core/options.h"
#include "host/core/pacer.h"
#include "host/core/screen_state.h"
#include "host/core/viewer/controller.h"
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

// A program built into a host executable.
struct HostProgram {
    const char* name;     // the program's DOS name
    const char* version;  // for --version
    void (*entry)();
    // The executable's own name, for its messages, --help and the window title (default: the
    // DOS name), and the one line on what it is that opens --help.
    const char* command = nullptr;
    const char* summary = nullptr;

    const char* shown_name() const { return command ? command : name; }
};

// Exit statuses of the host besides the program's own.
inline constexpr int EXIT_USAGE = 2;            // unusable command line, or no display
inline constexpr int EXIT_INPUT_EXHAUSTED = 3;  // waits for a key that can no longer come
inline constexpr int EXIT_OUTPUT_INCOMPLETE =
    4;                                // a --wav, --video or --screenshot is missing or short
inline constexpr int EXIT_UNTIL = 0;  // --until ended the run
inline constexpr int EXIT_WINDOW_CLOSED = 0;
inline constexpr int EXIT_INTERNAL_ERROR = 70;
inline constexpr int EXIT_SIGNAL_BASE = 128;  // + the signal: 130 for Ctrl-C

// Parses the options, builds the machine and the host's devices, runs the program and
// returns the exit status.
int run_host(int argc, char** argv, const HostProgram& program);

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

// Runs the program on a fresh machine for each seek back, until it ends or the run is
// stopped, and returns its exit status. `first` is the plan of the first run (--start-at,
// --pause-at). run_host calls it; tests call it with a window of their own.
int run_session(const MachineSettings& settings, const HostOptions& options, HostDevices devices,
                const HostProgram& program, ReplayPlan first);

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
    const std::set<std::filesystem::path>& files_left() const { return created_; }
    // After an abandoned run: deletes them, returns how many went.
    size_t delete_files_left();
    // After a finished run: they are the user's now.
    void keep_files_left();
    // Screenshots whose time the run never reached.
    std::vector<TimedScreenshot> screenshots_missed() const;
    // Screenshots that could not be written, one line each.
    const std::vector<std::string>& screenshot_errors() const { return screenshot_errors_; }
    size_t screenshots_taken() const { return screenshots_taken_; }
    // The sound the host put out, after --gain.
    const SoundGain& gain() const { return gain_; }
    // Whether the run is still on its way, headless, to a seek's target.
    bool seeking() const { return fast_to_.has_value(); }

  private:
    using Clock = std::chrono::steady_clock;

    void take_screenshot(size_t index);
    void show_progress(VirtualTime now);
    // The recording being fed: the one of --video, or else the one started by key.
    VideoRecorder* video_being_recorded() const;
    void check_stop();
    bool until_pending(VirtualTime now) const;
    void take_terminal_keys();
    void give_codes(const std::vector<uint8_t>& codes);
    // Window events, at most every few host milliseconds, and every new picture.
    void service_window(VirtualTime now, Clock::time_point host_now, bool force_pump);
    enum class Present { WHEN_CHANGED, ALWAYS };
    void present(Clock::time_point host_now, Present when);

    // ---- the viewer (host_viewer.cpp) -----------------------------------------------------
    void arm_plan(const ReplayPlan& plan);
    void give_at(const KeyBatch& batch);
    // Window keys for the machine, given a moment later through a timer and kept for replays.
    void take_window_codes(VirtualTime now, const std::vector<uint8_t>& codes);
    void take_viewer_keys(VirtualTime now, const std::vector<ViewerKey>& keys);
    void seek(VirtualTime now, VirtualTime target);
    void start_fast_forward(VirtualTime target, bool pause_after);
    void arrive(VirtualTime at);
    // The machine stands still here until a key lets it go on (or stop, or seek).
    void stand_still(VirtualTime now);
    void end_frame_step(VirtualTime at);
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
    std::vector<Timer*> timers_;
    int pending_key_events_ = 0;
    size_t next_screenshot_ = 0;
    size_t screenshots_taken_ = 0;
    std::vector<std::string> screenshot_errors_;
    ScreenPicture latest_;       // the last picture scanned, when a window or screenshot needs it
    ScreenState latest_state_;   // what latest_ was drawn from
    VirtualTime latest_at_ = 0;  // when its retrace began
    bool have_latest_ = false;
    bool latest_shown_ = true;
    std::set<std::filesystem::path> created_;
    std::vector<uint8_t> codes_;
    SoundGain gain_;
    uint64_t paces_ = 0;
    Pacer pacer_;  // the monotonic reference, while no sound device paces the machine
    Clock::time_point last_pump_{};
    std::vector<ViewerKey> viewer_keys_;
    std::string overlay_shown_;         // the overlay line of the last present
    std::deque<KeyBatch> key_batches_;  // window keys still to give, in time order
    Timer* key_timer_ = nullptr;
    Timer* arrival_timer_ = nullptr;
    std::optional<VirtualTime> fast_to_;  // headless until here
    bool pause_after_arrival_ = false;
    bool step_pending_ = false;  // stand still at the next picture
};

}  // namespace pc
