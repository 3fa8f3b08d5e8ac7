#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "host/core/pictures/picture_scale.h"
#include "platform/chips/keyboard.h"
#include "platform/firmware/bios.h"
#include "host/web/browser_keys.h"
#include "host/web/page_bridge.h"

namespace pc {

namespace {

constexpr uint32_t RATE_HZ = AudioOutput::RATE_HZ;
// Sound kept queued for Web Audio: enough to ride out a busy moment of the page.
constexpr int64_t TARGET_QUEUE_PS = int64_t(PS_PER_SECOND / 10);
// Sound goes to the page in batches of about this many frames (a message each).
constexpr size_t SOUND_BATCH_FRAMES = 1024;
// Even a machine that falls behind gives the page its turn this often.
constexpr double YIELD_INTERVAL_MS = 30;
// A run without real time (a test, a seek's way to its target) gives the page a turn this
// often, so that it can show how far it is.
constexpr double FAST_YIELD_INTERVAL_MS = 250;
// The page's timeline hears where the run is this often.
constexpr double STATE_INTERVAL_MS = 100;
// A paused show looks for the page's commands this often.
constexpr unsigned PAUSED_WAIT_MS = 16;

int64_t host_ns(double host_ms) {
    return int64_t(host_ms * 1e6);
}

}  // namespace

WebHost::WebHost(Machine& machine, const HostOptions& options, const WebOptions& web)
    : machine_(machine),
      web_(web),
      replay_(machine, Replay::Hooks{[this](VirtualTime at, bool pause) { arrive(at, pause); },
                                     [this] {
                                         paused_ = true;
                                         stand_still(machine_.now());
                                     }}),
      pacer_(machine.now(), host_ns(emscripten_get_now())) {
    for (const KeyStroke& key : options.typed_ahead) machine_.bios().type_ahead(key.bios_key());
    last_yield_ms_ = emscripten_get_now();
    if (web_.digest_length) digest_frames_ = events_by(*web_.digest_length, RATE_HZ, 1);
    if (web_.test) {
        arm_test_events();
        return;
    }
    ReplayPlan plan{web_.replay, options.start_at, options.pause_at};
    if (plan.fast_to && *plan.fast_to <= machine_.now()) plan.fast_to.reset();
    // Standing still from power-on needs no timer.
    if (plan.pause_at && !plan.fast_to && *plan.pause_at <= machine_.now()) {
        plan.pause_at.reset();
        paused_ = true;
    }
    replay_.start(plan);
}

WebHost::~WebHost() {
    if (machine_.host() == this) machine_.set_host(nullptr);
    if (test_timer_) machine_.remove_timer(*test_timer_);
}

// ---- test runs -----------------------------------------------------------------------------

void WebHost::arm_test_events() {
    for (VirtualTime at : web_.test_pictures) test_events_.push_back({at, true});
    // At an equal time the picture comes first; the sound's end is then the run's end.
    if (web_.digest_length) test_events_.push_back({*web_.digest_length, false});
    std::stable_sort(test_events_.begin(), test_events_.end(),
                     [](const TestEvent& a, const TestEvent& b) { return a.at < b.at; });
    if (test_events_.empty()) return;
    test_timer_ = &machine_.add_timer([this] { next_test_event(); });
    test_timer_->arm_at(test_events_.front().at);
}

void WebHost::next_test_event() {
    const TestEvent& event = test_events_[next_test_event_++];
    if (event.picture) {
        // Before the first retrace the monitor has shown no whole picture: take the screen.
        const ScreenPicture picture = have_latest_ ? latest_ : machine_.vga().picture();
        page_present(picture.rgb.data(), picture.width, picture.height);
        page_test_picture(to_seconds(event.at));
    } else {
        machine_.audio().render_to(machine_.now());
        size_t frames = std::min<size_t>(test_sound_.size() / 2, digest_frames_);
        page_test_sound(test_sound_.data(), int(frames));
    }
    if (next_test_event_ == test_events_.size()) throw WebStop{0, "test run ended"};
    test_timer_->arm_at(test_events_[next_test_event_].at);
}

// ---- pictures, sound, text -----------------------------------------------------------------

void WebHost::frame_scanned(Vga& vga, VirtualTime at) {
    // A still screen (a menu, a caption) needs no new drawing and no new presenting.
    bool changed = latest_state_.update(machine_, vga) || !have_latest_;
    if (changed) {
        latest_ = vga.picture();
        latest_at_ = at;
        have_latest_ = true;
        latest_offered_ = false;
    }
    if (!replay_.seeking() && !web_.test) offer_picture();
    if (replay_.step_pending()) {
        // The step ends on this very picture, as in the window.
        replay_.end_step();
        paused_ = true;
        stand_still(at);
    }
}

void WebHost::offer_picture() {
    if (!have_latest_ || latest_offered_) return;
    page_picture(latest_.rgb.data(), latest_.width, latest_.height, to_seconds(latest_at_));
    latest_offered_ = true;
}

bool WebHost::screenshot(ScreenPicture& out) const {
    if (!have_latest_) return false;
    out = scale_picture(latest_, ASPECT_WIDTH, ASPECT_HEIGHT);
    return true;
}

char WebHost::menu_digit(int row, int column) const {
    if (machine_.vga().mode() != 0x03) return 0;
    std::vector<std::string> lines = machine_.vga().text_lines();
    if (row < 0 || size_t(row) >= lines.size()) return 0;
    return menu_digit_at(lines[size_t(row)], column);
}

void WebHost::audio_frames(const int16_t* left_right, size_t frames) {
    if (web_.test) {
        size_t wanted = size_t(digest_frames_) * 2;
        size_t room = wanted > test_sound_.size() ? wanted - test_sound_.size() : 0;
        test_sound_.insert(test_sound_.end(), left_right, left_right + std::min(room, frames * 2));
        return;
    }
    if (sound_batch_.empty()) batch_first_frame_ = frames_made_;
    frames_made_ += frames;
    // On the way to a seek's target nobody hears the sound.
    if (replay_.seeking()) return;
    sound_batch_.insert(sound_batch_.end(), left_right, left_right + frames * 2);
    if (sound_batch_.size() >= SOUND_BATCH_FRAMES * 2) flush_sound();
}

void WebHost::flush_sound() {
    if (sound_batch_.empty()) return;
    // While no sound runs there is nobody to hear it; the clock paces the machine then.
    if (page_audio_position() != -1)
        page_audio_push(sound_batch_.data(), int(sound_batch_.size() / 2),
                        double(batch_first_frame_));
    sound_batch_.clear();
}

void WebHost::console_text(const char* text, size_t length) {
    page_console(text, int(length));
}

void WebHost::machine_note(const std::string& text) {
    page_note(text.c_str());
}

// ---- keys and the player -------------------------------------------------------------------

void WebHost::key_event(uint8_t scancode, bool down) {
    if (scancode == 0 || web_.test) return;
    key_codes_.push_back(down ? scancode : uint8_t(scancode | SCAN_BREAK_BIT));
}

void WebHost::give_keys(VirtualTime now) {
    if (key_codes_.empty()) return;
    // At the next whole millisecond but one: a link can say that moment exactly.
    KeyBatch batch{(now / PS_PER_MS + 2) * PS_PER_MS, std::move(key_codes_)};
    key_codes_.clear();
    page_keys_given(to_seconds(batch.at), batch.codes.data(), int(batch.codes.size()));
    replay_.give_at(batch);
}

void WebHost::command(WebCommand command, VirtualTime target) {
    switch (command) {
        case WebCommand::PAUSE:
            paused_ = true;
            break;
        case WebCommand::RESUME:
            paused_ = false;
            break;
        case WebCommand::STEP:
            if (paused_) replay_.start_step();
            paused_ = false;
            break;
        case WebCommand::STOP:
            stop_ = true;
            paused_ = false;
            break;
        case WebCommand::SEEK_FORWARD:
            if (target > machine_.now()) {
                bool was_paused = paused_;
                paused_ = false;
                replay_.fast_forward(target, was_paused);
            }
            break;
    }
}

void WebHost::report_state(VirtualTime now, bool force) {
    double host_ms = emscripten_get_now();
    if (!force && host_ms - last_state_ms_ < STATE_INTERVAL_MS) return;
    last_state_ms_ = host_ms;
    const std::optional<VirtualTime>& target = replay_.seeking_to();
    page_state(to_seconds(now), paused_ ? 1 : 0, target ? to_seconds(*target) : -1.0);
}

void WebHost::arrive(VirtualTime at, bool pause) {
    // The sound from here on is not what was queued before the seek.
    page_audio_reset();
    sound_restarted_at_ = at;
    pacer_.restart(at, host_ns(emscripten_get_now()));
    offer_picture();
    report_state(at, true);
    if (pause) {
        // Standing still at the very target, as the window does.
        paused_ = true;
        stand_still(at);
    }
}

void WebHost::check_stop() const {
    if (stop_) throw WebStop{-1, "stopped for a replay"};
}

void WebHost::stand_still(VirtualTime now) {
    page_audio_hold(1);
    flush_sound();
    offer_picture();
    report_state(now, true);
    while (paused_) {
        emscripten_sleep(PAUSED_WAIT_MS);
        // Keys typed while the show stands still reach it when it goes on.
        if (replay_.seeking()) break;
    }
    last_yield_ms_ = emscripten_get_now();
    // A frame step is not heard: the sound stays held until the show runs again.
    if (!replay_.step_pending()) page_audio_hold(0);
    pacer_.restart(now, host_ns(last_yield_ms_));
    report_state(now, true);
}

// ---- pacing --------------------------------------------------------------------------------

void WebHost::sleep_ms(unsigned milliseconds) {
    flush_sound();
    emscripten_sleep(milliseconds);
    last_yield_ms_ = emscripten_get_now();
}

int64_t WebHost::ahead_ps(VirtualTime now, double host_ms) {
    double position = page_audio_position();
    bool sound_running = position != -1;
    if (sound_running != sound_was_running_) {
        // Sound came or went: each reference starts from here. Sound that was queued before
        // a suspension is not this moment's.
        sound_was_running_ = sound_running;
        sound_batch_.clear();
        if (sound_running) page_audio_reset();
        sound_restarted_at_ = now;
        pacer_.restart(now, host_ns(host_ms));
        return 0;
    }
    if (!sound_running) return pacer_.ahead_of_clock(now, host_ns(host_ms));
    // Until the new sound plays, it stands at its first frame.
    VirtualTime sound_at =
        position < 0 ? sound_restarted_at_ : event_time(uint64_t(position), RATE_HZ, 1);
    return Pacer::ahead_of_sound(now, std::max(sound_at, sound_restarted_at_), TARGET_QUEUE_PS);
}

void WebHost::pace(VirtualTime now) {
    check_stop();
    double host_ms = emscripten_get_now();
    if (web_.test || replay_.seeking()) {
        if (host_ms - last_yield_ms_ >= FAST_YIELD_INTERVAL_MS) {
            if (replay_.seeking()) report_state(now, true);
            sleep_ms(0);
        }
        return;
    }
    give_keys(now);
    if (paused_) stand_still(now);
    // A frame step is not heard, so it waits for no sound; nor does a seek's way there.
    if (replay_.seeking() || replay_.step_pending()) return;
    report_state(now, false);
    for (int64_t sleep = Pacer::sleep_ps(ahead_ps(now, host_ms)); sleep > 0;
         sleep = Pacer::sleep_ps(ahead_ps(now, host_ms))) {
        sleep_ms(unsigned(std::max<int64_t>(1, sleep / int64_t(PS_PER_MS))));
        host_ms = last_yield_ms_;
        give_keys(now);
        if (paused_) stand_still(now);
        check_stop();
        if (replay_.seeking() || replay_.step_pending()) return;
    }
    if (host_ms - last_yield_ms_ >= YIELD_INTERVAL_MS) sleep_ms(0);
}

bool WebHost::wait_for_input(VirtualTime now, VirtualTime until) {
    (void)until;
    if (web_.test) return false;  // only the keys typed ahead reach a test run
    check_stop();
    give_keys(now);
    offer_picture();
    return true;  // someone may still press a key; the pacing makes the time pass
}

}  // namespace pc
