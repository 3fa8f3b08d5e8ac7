/*
 * Connects one running machine to the devices of its run. The constructor registers a sink for
 * each device present; pictures and sound come in from the machine through one picture cache and
 * one gain, and go to the sinks that want them. In the other direction service_window() pumps the
 * window, hands its keys on and presents the cached picture. check_stop() ends a run by throwing
 * HostStop, which unwinds through the machine that called the host. codes_ and viewer_keys_ are
 * scratch buffers shared by the pumps and emptied before each one.
 */
#include "host/native/host.h"

#include <algorithm>
#include <cstdio>

#include "host/core/cleanup.h"
#include "host/core/host_window.h"
#include "host/core/progress_line.h"
#include "host/core/viewer/overlay.h"
#include "host/native/audio.h"
#include "host/native/window/realtime_stats.h"
#include "host/native/terminal.h"
#include "host/native/video/video_recorder.h"
#include "host/native/viewer_session.h"

namespace pc {

namespace {

// How often a window that shows the last note looks for a key or a close.
constexpr int NOTE_WAIT_MS = 50;

}  // namespace

namespace fs = std::filesystem;

namespace {

// Least host time between two unforced pumps in service_window(); the picture is still looked at
// on every call.
constexpr auto PUMP_INTERVAL = std::chrono::milliseconds(2);

}  // namespace

// Members are built in the header's order: options_ and pictures_ are declared before the parts
// that are given them, and must stay so.
Host::Host(Machine& machine, const HostOptions& options, HostDevices devices,
           const ReplayPlan& plan, std::string name)
    : machine_(machine),
      options_(options),
      name_(std::move(name)),
      devices_(devices),
      real_time_(machine.settings().real_time),
      keys_(machine, options_),
      screenshots_(machine, options_.screenshots, options_.screenshots_4_3, pictures_),
      replay_(machine, {[this](VirtualTime at, bool pause) { arrive(at, pause); },
                        [this] {
                            // The pause is set first, because stand_still() returns at once while
                            // the controller is not paused.
                            devices_.viewer->controller.set_paused(true);
                            devices_.viewer->say("Paused");
                            stand_still(machine_.now());
                        }}),
      gain_(options.gain_db),
      window_sink_(devices.stats),
      pacer_(machine.now(), host_ns(Clock::now())) {
    if (devices_.window) picture_sinks_.add(window_sink_);
    picture_sinks_.add(screenshots_);
    // emplace() yields a reference to the sink inside this Host, so the optionals must not be
    // refilled while the sink lists are in use.
    if (devices_.audio) sound_sinks_.add(speaker_sink_.emplace(*devices_.audio, replay_));
    // The WAV covers the same span as the video clip, from 0 when no start is given.
    if (devices_.wav)
        sound_sinks_.add(wav_sink_.emplace(
            *devices_.wav, SoundSpan::of_clip(options_.video_from.value_or(0), options_.video_to,
                                              AudioOutput::RATE_HZ)));
    if (devices_.video) {
        picture_sinks_.add(video_sink_.emplace(*devices_.video));
        sound_sinks_.add(*video_sink_);
    }
    // This sink is registered from the start although no recording may be running; it passes
    // nothing on until one does.
    if (devices_.viewer) {
        picture_sinks_.add(viewer_video_sink_.emplace(devices_.viewer->video_recorder()));
        sound_sinks_.add(*viewer_video_sink_);
        sound_sinks_.add(*devices_.viewer);
        arm_plan(plan);
    }
    // Only after arm_plan() is it known whether the run begins with a seek; if it does, arrive()
    // restarts the count at the target.
    if (devices_.stats && !replay_.seeking()) devices_.stats->restart();
}

Host::~Host() {
    // Another host may have been set since; that one must stay.
    if (machine_.host() == this) machine_.set_host(nullptr);
}

// ---- pictures, sound -----------------------------------------------------------------------

void Host::frame_scanned(Vga& vga, VirtualTime at) {
    ScannedFrame frame{at, vga.next_retrace_start(at), replay_.seeking_to()};
    // Asked before the cache is updated, so a frame no sink wants costs no drawing.
    if (!picture_sinks_.wanted(frame)) return;
    bool changed = pictures_.update(machine_, vga, at);
    picture_sinks_.give(pictures_.picture(), frame, changed);
    // Comes last: end_frame_step() presents the cached picture and blocks until a key lets the
    // machine go on.
    if (replay_.step_pending() && !replay_.seeking()) end_frame_step(at);
}

void Host::audio_frames(const int16_t* left_right, size_t frames) {
    // What a seek runs through is not heard, nor recorded.
    if (replay_.seeking()) return;
    // The machine has just counted these frames as done.
    uint64_t first = machine_.audio().frames_done() - frames;
    // One gain for all sinks, so recordings match what is heard. With 1000 frames done and 256 in
    // this call, the first is number 744.
    sound_sinks_.give(gain_.apply(left_right, frames), frames, first);
}

// ---- text, files ---------------------------------------------------------------------------

void Host::console_text(const char* text, size_t length) {
    if (devices_.viewer) devices_.viewer->program_printed(text, length);
    if (devices_.progress) devices_.progress->clear();
    // Written by length, so zero bytes pass through and no terminator is needed.
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

void Host::machine_note(const std::string& text) {
    // In a window the note shows on the screen too, so that a silent show says why.
    if (devices_.viewer) devices_.viewer->note(text);
    // Quiet runs lose only the line on stderr; the window has its note already.
    if (options_.verbosity == Verbosity::QUIET) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), text.c_str());
}

void Host::file_created(const fs::path& path) {
    files_.created(path);
}

void Host::file_deleted(const fs::path& path) {
    files_.deleted(path);
}

// ---- input ---------------------------------------------------------------------------------

bool Host::until_pending(VirtualTime now) const {
    // The strict comparison matches check_stop(), which stops a run exactly at its end time.
    // Without an end time nothing is pending.
    return options_.run_end() && now < *options_.run_end();
}

void Host::show_last_note() {
    ViewerSession* viewer = devices_.viewer;
    HostWindow* window = devices_.window;
    if (!viewer || !window) return;
    // The conditions are tested here instead of through check_stop(), which would throw although
    // the program has already ended.
    while (viewer->note_showing(Clock::now()) && !window->close_requested() &&
           !StopSignals::pending()) {
        present(Clock::now(), Present::WHEN_CHANGED);
        codes_.clear();
        viewer_keys_.clear();
        window->pump(codes_, viewer_keys_, NOTE_WAIT_MS);
        // The key only dismisses the note; it reaches neither machine nor viewer.
        if (!codes_.empty() || !viewer_keys_.empty()) break;
    }
}

void Host::check_stop() {
    // A signal outranks the end time, and that outranks a closed window, when several hold at
    // once.
    if (int signal = StopSignals::pending()) throw HostStop{EXIT_SIGNAL_BASE + signal};
    if (auto end = options_.run_end(); end && machine_.now() >= *end)
        throw HostStop{EXIT_UNTIL, true};
    if (devices_.window && devices_.window->close_requested()) throw HostStop{EXIT_WINDOW_CLOSED};
}

void Host::take_terminal_keys() {
    if (!devices_.terminal) return;
    codes_.clear();
    devices_.terminal->read_codes(codes_);
    give_scancodes(machine_, codes_);
}

void Host::service_window(VirtualTime now, Clock::time_point host_now, bool force_pump) {
    HostWindow* window = devices_.window;
    if (!window) return;
    if (force_pump || host_now - last_pump_ >= PUMP_INTERVAL) {
        last_pump_ = host_now;
        codes_.clear();
        viewer_keys_.clear();
        window->pump(codes_, viewer_keys_, 0);
        take_window_codes(now, codes_);
        take_viewer_keys(now, viewer_keys_);
        // stand_still() reuses both buffers, so it may run only after their keys were handed on.
        if (devices_.viewer && devices_.viewer->controller.paused()) stand_still(now);
    }
    present(host_now, Present::WHEN_CHANGED);
}

void Host::present(Clock::time_point host_now, Present when) {
    HostWindow* window = devices_.window;
    // Before the first picture there is nothing to lay the overlay over, so it waits too.
    if (!window || !pictures_.have_picture()) return;
    std::string overlay;
    if (ViewerSession* viewer = devices_.viewer) {
        std::string corner = viewer->recording_indicator();
        if (devices_.video && devices_.video->recording()) {
            auto seconds = static_cast<unsigned long long>(devices_.video->seconds_written());
            char text[80];
            // 125 seconds read as 2:05.
            std::snprintf(text, sizeof text, "REC %s %llu:%02llu",
                          options_.video->filename().c_str(), seconds / 60, seconds % 60);
            corner = corner.empty() ? text : std::string(text) + "  " + corner;
        }
        overlay = overlay_text(viewer->overlay(host_now), corner);
    }
    // Every new picture goes to the window at once, with its time; the window decides what
    // its display's refresh shows.
    bool wanted = !pictures_.shown() || overlay != overlay_shown_ || window->redraw_wanted();
    // An overlay that changes or runs out needs a present even when the picture is the same.
    if (when == Present::ALWAYS || wanted) {
        window->present(pictures_.picture(), pictures_.picture_at(), overlay);
        pictures_.set_shown(true);
        overlay_shown_ = overlay;
    }
}

// The result tells whether something can still end the wait: a window, timed keys not yet given,
// or an end time ahead.
bool Host::wait_for_input(VirtualTime now, VirtualTime until) {
    check_stop();
    if (real_time_ || devices_.window) {
        service_window(now, Clock::now(), true);
        // The pump may just have seen the window close.
        check_stop();
        return devices_.window != nullptr || keys_.pending() > 0 || until_pending(now);
    }
    // A gap of 250 virtual ms waits 100 host ms at most; one under 1 ms divides to 0 and is raised
    // to 1, so the loop does not spin.
    if (devices_.terminal) {
        // Someone may still type: wait for it, for about the time the machine would idle.
        int timeout_ms = int(std::clamp<VirtualTime>((until - now) / PS_PER_MS, 1, 100));
        if (devices_.terminal->wait_readable(timeout_ms)) take_terminal_keys();
        check_stop();
        return true;
    }
    // A run with an end time goes on to it: time passes, as it would on the PC.
    return keys_.pending() > 0 || until_pending(now);
}

// ---- progress ------------------------------------------------------------------------------

void Host::show_progress(VirtualTime now) {
    if (!devices_.progress) return;
    VideoRecorder* video = video_being_recorded();
    uint64_t frames = video ? video->frames_written() : machine_.vga().frames_scanned();
    devices_.progress->update(now, std::nullopt, frames);
}

VideoRecorder* Host::video_being_recorded() const {
    // A --video recorder that is not recording now is passed over, and show_progress() then counts
    // scanned frames unless the viewer has a recording.
    if (devices_.video && devices_.video->recording()) return devices_.video;
    return devices_.viewer ? devices_.viewer->video_being_recorded() : nullptr;
}

}  // namespace pc
