// The host's side of the window's own keys: pausing, frame steps, seeks and the files the keys
// write. Giving the keys at exact virtual times and running headless to a target is the
// host-neutral Replay's (host/core/viewer/replay.h).
#include <cstdio>

#include "host/native/audio.h"
#include "host/native/host.h"
#include "host/core/host_window.h"
#include "host/native/window/realtime_stats.h"
#include "host/native/viewer_session.h"
#include "platform/chips/keyboard.h"
#include "platform/chips/vga.h"

namespace pc {

namespace {

// A paused window wakes this often to look for a stop signal.
constexpr int PAUSED_WAIT_MS = 100;

double host_seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Virtual time is about to jump, which a video cannot follow: a running one ends first, and
// the line says so.
std::string with_video_ended(ViewerSession& viewer, const std::string& jump,
                             const std::string& line) {
    std::string ended = viewer.end_video_for_jump(jump);
    return ended.empty() ? line : line + "; " + ended;
}

}  // namespace

void Host::arm_plan(const ReplayPlan& plan) {
    devices_.viewer->keys_given = plan.keys;
    replay_.start(plan);
    if (replay_.seeking() && devices_.audio) devices_.audio->hold();
}

void Host::take_window_codes(VirtualTime now, const std::vector<uint8_t>& codes) {
    if (codes.empty()) return;
    if (!devices_.viewer) {
        give_scancodes(machine_, codes);
        return;
    }
    KeyBatch batch{now + KEY_DELIVERY_DELAY, codes};
    replay_.give_at(batch);
    devices_.viewer->keys_given.push_back(std::move(batch));
}

void Host::take_viewer_keys(VirtualTime now, const std::vector<ViewerKey>& keys) {
    ViewerSession* viewer = devices_.viewer;
    if (!viewer) return;
    std::string screen = screen_name(machine_.vga().mode());
    for (ViewerKey key : keys) {
        ViewerAction action = viewer->controller.on_key(key, now);
        switch (action.command) {
            case ViewerCommand::PAUSE:
                viewer->controller.set_paused(true);
                viewer->say(overlay_line("Paused", now, screen));
                break;
            case ViewerCommand::RESUME:
                viewer->controller.set_paused(false);
                viewer->say(overlay_line("Playing", now, screen));
                break;
            case ViewerCommand::STEP:
                viewer->controller.set_paused(false);
                replay_.start_step();
                break;
            case ViewerCommand::SEEK:
                seek(now, action.target);
                break;
            case ViewerCommand::RESTART:
                viewer->keys_given.clear();
                viewer->controller.set_paused(false);
                viewer->say(with_video_ended(*viewer, "restart", "Restarted from power-on"));
                viewer->take_seek_remark();  // a restart arrives nowhere to say it again
                throw HostSeek{ReplayPlan{}};
            case ViewerCommand::SCREENSHOT:
                // The picture the monitor shows, never the overlay.
                viewer->say(
                    overlay_line(pictures_.have_picture() ? viewer->save_screenshot(pictures_.picture())
                                                     : "No picture yet",
                                 now, screen));
                break;
            case ViewerCommand::RECORD_SOUND:
                viewer->say(overlay_line(viewer->toggle_sound_recording(), now, screen));
                break;
            case ViewerCommand::FULL_SCREEN_ON:
                viewer->say(overlay_line("Full screen (F11 or Alt+Enter for a window)", now,
                                         screen));
                break;
            case ViewerCommand::FULL_SCREEN_OFF:
                viewer->say(overlay_line("In a window (F11 or Alt+Enter for full screen)", now,
                                         screen));
                break;
            case ViewerCommand::RECORD_VIDEO:
                viewer->say(overlay_line(
                    devices_.video ? "Already recording --video"
                                   : viewer->toggle_video_recording(options_.video_options, now),
                    now, screen));
                break;
        }
    }
}

void Host::seek(VirtualTime now, VirtualTime target) {
    ViewerSession* viewer = devices_.viewer;
    viewer->seek_started = Clock::now();
    bool paused = viewer->controller.paused();
    viewer->say(with_video_ended(*viewer, "seek", "Seeking to " + seconds_text(target)));
    if (target > now) {
        // Forward is the same run going on, only headless for a while.
        viewer->controller.set_paused(false);
        start_fast_forward(target, paused);
        return;
    }
    ReplayPlan plan = replay_to(viewer->keys_given, target, paused);
    viewer->controller.set_paused(false);
    throw HostSeek{std::move(plan)};
}

void Host::start_fast_forward(VirtualTime target, bool pause_after) {
    replay_.fast_forward(target, pause_after);
    if (devices_.audio) devices_.audio->hold();
}

void Host::arrive(VirtualTime at, bool pause) {
    ViewerSession* viewer = devices_.viewer;
    double took = host_seconds_since(viewer->seek_started);
    if (options_.stats)
        std::fprintf(stderr, "seek to %.3f s took %.3f host s\n", to_seconds(at), took);
    char what[48];
    std::snprintf(what, sizeof what, "At %s (seek %.2f s)", seconds_text(at).c_str(), took);
    std::string line = overlay_line(what, at, screen_name(machine_.vga().mode()));
    if (std::string remark = viewer->take_seek_remark(); !remark.empty()) line += "; " + remark;
    viewer->say(line);
    if (devices_.audio) {
        devices_.audio->drop_queued();
        devices_.audio->release();
    }
    restart_clock(at);
    pictures_.set_shown(false);
    if (devices_.stats) devices_.stats->restart();
    if (pause) {
        viewer->controller.set_paused(true);
        stand_still(at);
    }
}

void Host::end_frame_step(VirtualTime at) {
    replay_.end_step();
    devices_.viewer->controller.set_paused(true);
    devices_.viewer->say(overlay_line("Frame", at, screen_name(machine_.vga().mode())));
    stand_still(at);
}

void Host::stand_still(VirtualTime now) {
    ViewerSession* viewer = devices_.viewer;
    HostWindow* window = devices_.window;
    if (!viewer || !window || !viewer->controller.paused()) return;
    if (devices_.audio) devices_.audio->hold();
    present(Clock::now(), Present::ALWAYS);
    while (viewer->controller.paused()) {
        check_stop();
        codes_.clear();
        viewer_keys_.clear();
        window->pump(codes_, viewer_keys_, PAUSED_WAIT_MS);
        take_window_codes(now, codes_);
        take_viewer_keys(now, viewer_keys_);
        check_stop();
        // Standing still, the window sleeps until its next event: a change a paced present
        // held back would stay unseen for that long, so every change is shown at once.
        present(Clock::now(), Present::WHEN_CHANGED);
    }
    // A frame step is not heard: the sound stays held until the show runs again.
    if (devices_.audio && !replay_.seeking() && !replay_.step_pending()) devices_.audio->release();
    restart_clock(now);
}

}  // namespace pc
