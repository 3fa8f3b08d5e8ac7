#include "host/native/window/presenter.h"

#include <algorithm>
#include <cstdio>

#include "host/native/audio.h"
#include "host/native/window/realtime_stats.h"
#include "host/core/refresh.h"
#include "host/native/window/window.h"

namespace pc {

namespace {

// Presents of one picture that decide whether the display's refresh paces them.
constexpr int VSYNC_PROBES = 6;
// What a present takes before it reaches the display: the choice for a refresh is made
// this long before it.
constexpr int64_t PRESENT_WORK_NS = 2'000'000;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Presenter::Presenter(Window& window, const AudioDevice* audio, RealTimeStats* stats)
    : window_(window), audio_(audio), stats_(stats) {}

void Presenter::pump(std::vector<uint8_t>& codes, std::vector<ViewerKey>& keys, int wait_ms) {
    std::unique_lock lock(mutex_);
    if (wait_ms > 0 && codes_.empty() && keys_.empty() && !close_requested())
        events_came_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] {
            return !codes_.empty() || !keys_.empty() || close_requested();
        });
    codes.insert(codes.end(), codes_.begin(), codes_.end());
    keys.insert(keys.end(), keys_.begin(), keys_.end());
    codes_.clear();
    keys_.clear();
}

void Presenter::present(const ScreenPicture& picture, VirtualTime at, const std::string& overlay) {
    // The same picture again only brings another overlay.
    if (!pushed_any_ || at != last_pushed_at_) ring_.push(picture, at);
    pushed_any_ = true;
    last_pushed_at_ = at;
    std::lock_guard lock(mutex_);
    overlay_ = overlay;
}

void Presenter::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    finished_came_.notify_all();
}

void Presenter::take_events() {
    codes_in_.clear();
    keys_in_.clear();
    window_.pump(codes_in_, keys_in_, 0);
    bool closed = window_.close_requested();
    if (codes_in_.empty() && keys_in_.empty() && !closed) return;
    std::lock_guard lock(mutex_);
    codes_.insert(codes_.end(), codes_in_.begin(), codes_in_.end());
    keys_.insert(keys_.end(), keys_in_.begin(), keys_in_.end());
    if (closed) closed_.store(true, std::memory_order_release);
    events_came_.notify_all();
}

void Presenter::wait_until_ns(int64_t t_ns) {
    std::unique_lock lock(mutex_);
    Clock::time_point until{std::chrono::nanoseconds(t_ns)};
    finished_came_.wait_until(lock, until, [this] { return finished_; });
}

bool Presenter::settle_vsync(int64_t period_ns) {
    ScreenPicture black{320, 200, std::vector<uint32_t>(320 * 200, 0)};
    auto probe = [&] {
        std::vector<int64_t> took;
        for (int i = 0; i < VSYNC_PROBES; ++i) {
            int64_t before = now_ns();
            window_.present(black, 0, "");
            took.push_back(now_ns() - before);
        }
        return took;
    };
    // What presenting costs by itself, then what waiting for the refresh adds: a slow
    // software renderer is no vsync.
    window_.set_vsync(false);
    std::vector<int64_t> alone = probe();
    window_.set_vsync(true);
    std::vector<int64_t> synced = probe();
    std::vector<int64_t> added;
    std::sort(alone.begin(), alone.end());
    for (int64_t t : synced) added.push_back(t - alone[alone.size() / 2]);
    bool waits = presents_wait_for_refresh(added, period_ns);
    if (!waits) window_.set_vsync(false);
    return waits;
}

bool Presenter::show_due(int64_t display_ns, int64_t period_ns) {
    std::optional<VirtualTime> heard;
    if (audio_) heard = audio_->heard_at(display_ns);
    // Half a refresh either way: each picture lands on the refresh nearest to its sound.
    VirtualTime tolerance = VirtualTime(period_ns / 2) * 1000;
    uint64_t passed_over = 0;
    bool fresh = ring_.take(heard, tolerance, shown_, passed_over);
    if (stats_ && passed_over) stats_->pictures_never_shown(passed_over);
    have_shown_ = have_shown_ || fresh;
    std::string overlay;
    {
        std::lock_guard lock(mutex_);
        overlay = overlay_;
    }
    bool changed = fresh || overlay != overlay_shown_ || window_.redraw_wanted();
    if (!have_shown_ || !changed) {
        last_due_ = heard ? std::optional(*heard + tolerance) : std::nullopt;
        return false;
    }
    window_.present(shown_.picture, shown_.at, overlay);
    overlay_shown_ = overlay;
    if (fresh && stats_) {
        bool late = heard && last_due_ && shown_.at <= *last_due_;
        double after_ms = heard ? (double(*heard) - double(shown_.at)) / 1e9 : 0.0;
        stats_->picture_presented(late, heard ? &after_ms : nullptr);
    }
    last_due_ = heard ? std::optional(*heard + tolerance) : std::nullopt;
    return true;
}

void Presenter::run() {
    RefreshClock refresh(window_.refresh_hz(), now_ns());
    bool on_vsync = settle_vsync(refresh.period_ns());
    if (stats_) {
        char how[64];
        std::snprintf(how, sizeof how,
                      on_vsync ? "on vsync at %.1f Hz" : "on a %.1f Hz timer (no vsync)",
                      refresh.rate_hz());
        stats_->set_refresh(how);
    }
    // Each choice is made as late as the present allows, so that the picture for the
    // refresh has been made even when the sound's latency is short.
    int64_t work_ns = on_vsync ? PRESENT_WORK_NS : 0;
    int64_t last_display = 0;
    for (;;) {
        take_events();
        // One present a refresh: a present that did not wait (a driver that queues its
        // flips) still leaves the refresh it was meant for to its picture.
        int64_t display = refresh.next_after(std::max(now_ns() + work_ns, last_display));
        wait_until_ns(display - work_ns);
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
        }
        if (!show_due(display, refresh.period_ns())) continue;
        last_display = display;
        // A present on vsync that waited returned at the refresh: the phase follows it.
        int64_t returned = now_ns();
        if (on_vsync && returned >= display - refresh.period_ns() / 4 &&
            returned < display + refresh.period_ns() / 2)
            refresh.refreshed_at(returned);
    }
}

}  // namespace pc
