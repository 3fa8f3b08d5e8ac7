// The host's side of the window's own keys: giving window keys at exact virtual times so that
// a replay gives them again, pausing, frame steps, seeks and the files the keys write.
#include <cstdio>

#include "host/native/audio.h"
#include "host/native/host.h"
#include "host/core/host_window.h"
#include "host/native/realtime_stats.h"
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

// Virtual time is about to jump, which a video cannot follow: a running one ends first.
std::string with_video_ended(ViewerSession& viewer, const std::string& line) {
    std::string ended = viewer.end_video_recording();
    return ended.empty() ? line : ended + "; " + line;
}

}  // namespace

void Host::arm_plan(const ReplayPlan& plan) {
    for (const KeyBatch& batch : plan.keys) give_at(batch);
    devices_.viewer->keys_given = plan.keys;
    bool pause_on_arrival = plan.pause_at && plan.fast_to && *plan.pause_at == *plan.fast_to;
    if (plan.fast_to && *plan.fast_to > machine_.now()) {
        start_fast_forward(*plan.fast_to, pause_on_arrival);
    }
    if (plan.pause_at && !pause_on_arrival) {
        Timer& pause = machine_.add_timer([this] {
            devices_.viewer->controller.set_paused(true);
            devices_.viewer->say("Paused");
            stand_still(machine_.now());
        });
        pause.arm_at(*plan.pause_at);
        timers_.push_back(&pause);
    }
}

void Host::give_at(const KeyBatch& batch) {
    // One timer gives every batch in turn: batches come in time order (a replay's are all
    // before the target, the window's later ones after it), and a timer a key would slow
    // down every event of a long session.
    if (!key_timer_) {
        key_timer_ = &machine_.add_timer([this] {
            give_codes(key_batches_.front().codes);
            key_batches_.pop_front();
            if (!key_batches_.empty()) key_timer_->arm_at(key_batches_.front().at);
        });
        timers_.push_back(key_timer_);
    }
    key_batches_.push_back(batch);
    if (!key_timer_->armed()) key_timer_->arm_at(key_batches_.front().at);
}

void Host::take_window_codes(VirtualTime now, const std::vector<uint8_t>& codes) {
    if (codes.empty()) return;
    if (!devices_.viewer) {
        give_codes(codes);
        return;
    }
    KeyBatch batch{now + KEY_DELIVERY_DELAY, codes};
    give_at(batch);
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
                step_pending_ = true;
                break;
            case ViewerCommand::SEEK:
                seek(now, action.target);
                break;
            case ViewerCommand::RESTART:
                viewer->keys_given.clear();
                viewer->controller.set_paused(false);
                viewer->say(with_video_ended(*viewer, "Restarted from power-on"));
                throw HostSeek{ReplayPlan{}};
            case ViewerCommand::SCREENSHOT:
                // The picture the monitor shows, never the overlay.
                viewer->say(
                    overlay_line(have_latest_ ? viewer->save_screenshot(latest_) : "No picture yet",
                                 now, screen));
                break;
            case ViewerCommand::RECORD_SOUND:
                viewer->say(overlay_line(viewer->toggle_sound_recording(), now, screen));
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
    viewer->say(with_video_ended(*viewer, "Seeking to " + seconds_text(target)));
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
    fast_to_ = target;
    pause_after_arrival_ = pause_after;
    step_pending_ = false;
    if (devices_.audio) devices_.audio->hold();
    if (!arrival_timer_) {
        arrival_timer_ = &machine_.add_timer([this] { arrive(machine_.now()); });
        timers_.push_back(arrival_timer_);
    }
    arrival_timer_->arm_at(target);
}

void Host::arrive(VirtualTime at) {
    fast_to_.reset();
    ViewerSession* viewer = devices_.viewer;
    double took = host_seconds_since(viewer->seek_started);
    if (options_.stats)
        std::fprintf(stderr, "seek to %.3f s took %.3f host s\n", to_seconds(at), took);
    char what[48];
    std::snprintf(what, sizeof what, "At %s (seek %.2f s)", seconds_text(at).c_str(), took);
    viewer->say(overlay_line(what, at, screen_name(machine_.vga().mode())));
    if (devices_.audio) {
        devices_.audio->drop_queued();
        devices_.audio->release();
    }
    restart_clock(at);
    latest_shown_ = false;
    if (devices_.stats) devices_.stats->restart();
    if (pause_after_arrival_) {
        pause_after_arrival_ = false;
        viewer->controller.set_paused(true);
        stand_still(at);
    }
}

void Host::restart_clock(VirtualTime now) {
    pacer_.restart(now, host_ns(Clock::now()));
}

void Host::end_frame_step(VirtualTime at) {
    step_pending_ = false;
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
    if (devices_.audio && !fast_to_ && !step_pending_) devices_.audio->release();
    restart_clock(now);
}

}  // namespace pc
