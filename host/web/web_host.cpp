#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/firmware/bios.h"
#include "platform/chips/keyboard.h"
#include "host/web/page_bridge.h"

namespace pc {

namespace {

constexpr uint32_t RATE_HZ = AudioOutput::RATE_HZ;
constexpr int64_t PS_PER_FRAME = int64_t(PS_PER_SECOND / RATE_HZ);
// Sound kept queued for Web Audio: enough to ride out a busy moment of the page.
constexpr int64_t TARGET_QUEUE_FRAMES = RATE_HZ / 10;
// Sound goes to the page in batches of about this many frames (a message each).
constexpr size_t SOUND_BATCH_FRAMES = 1024;
// Virtual time may run this far ahead of the reference before the machine sleeps.
constexpr int64_t PACE_SLACK_PS = 2 * int64_t(PS_PER_MS);
constexpr unsigned LONGEST_SLEEP_MS = 8;
// Even a machine that falls behind gives the page its turn this often.
constexpr double YIELD_INTERVAL_MS = 30;
// A test run gives the page a turn this often, so that it can show how far it is.
constexpr double TEST_YIELD_INTERVAL_MS = 250;
constexpr double PRESENT_INTERVAL_MS = 1000.0 / 60;
// After a stall (a hidden tab) the show goes on from where it is instead of racing.
constexpr double LARGEST_LAG_MS = 100;

}  // namespace

WebHost::WebHost(Machine& machine, const HostOptions& options, const WebOptions& web)
    : machine_(machine), web_(web) {
    for (const KeyStroke& key : options.typed_ahead) machine_.bios().type_ahead(key.bios_key());
    clock_origin_ms_ = last_yield_ms_ = emscripten_get_now();
    clock_origin_ps_ = machine.now();
    if (web_.digest_length) digest_frames_ = events_by(*web_.digest_length, RATE_HZ, 1);
    if (web_.test) arm_test_events();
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
    if (next_test_event_ == test_events_.size()) throw WebStop{0};
    test_timer_->arm_at(test_events_[next_test_event_].at);
}

// ---- pictures, sound, text -----------------------------------------------------------------

void WebHost::frame_scanned(Vga& vga, VirtualTime at) {
    (void)at;
    // A still screen (a menu, a caption) needs no new drawing and no new presenting.
    if (!latest_state_.update(machine_, vga) && have_latest_) return;
    latest_ = vga.picture();
    have_latest_ = true;
    latest_shown_ = false;
}

void WebHost::present_if_due(double host_ms, bool force) {
    if (!have_latest_ || latest_shown_) return;
    if (!force && host_ms - last_present_ms_ < PRESENT_INTERVAL_MS) return;
    last_present_ms_ = host_ms;
    page_present(latest_.rgb.data(), latest_.width, latest_.height);
    latest_shown_ = true;
}

void WebHost::audio_frames(const int16_t* left_right, size_t frames) {
    if (web_.test) {
        size_t wanted = size_t(digest_frames_) * 2;
        size_t room = wanted > test_sound_.size() ? wanted - test_sound_.size() : 0;
        test_sound_.insert(test_sound_.end(), left_right, left_right + std::min(room, frames * 2));
        return;
    }
    sound_batch_.insert(sound_batch_.end(), left_right, left_right + frames * 2);
    if (sound_batch_.size() >= SOUND_BATCH_FRAMES * 2) flush_sound();
}

void WebHost::flush_sound() {
    if (sound_batch_.empty()) return;
    // While no sound runs there is nobody to hear it; the clock paces the machine then.
    if (page_audio_played() >= 0) {
        page_audio_push(sound_batch_.data(), int(sound_batch_.size() / 2));
        frames_sent_ += sound_batch_.size() / 2;
    }
    sound_batch_.clear();
}

void WebHost::console_text(const char* text, size_t length) {
    page_console(text, int(length));
}

// ---- keys ----------------------------------------------------------------------------------

void WebHost::key_event(uint8_t scancode, bool down) {
    if (scancode == 0 || web_.test) return;
    key_codes_.push_back(down ? scancode : uint8_t(scancode | SCAN_BREAK_BIT));
}

void WebHost::give_keys() {
    // The machine's keyboard may run a handler that ends up here again: take the list first.
    std::vector<uint8_t> codes;
    codes.swap(key_codes_);
    for (uint8_t code : codes) machine_.keyboard().host_scancode(code);
}

// ---- pacing --------------------------------------------------------------------------------

void WebHost::sleep_ms(unsigned milliseconds) {
    flush_sound();
    emscripten_sleep(milliseconds);
    last_yield_ms_ = emscripten_get_now();
}

int64_t WebHost::ahead_ps(VirtualTime now, double host_ms) {
    double played = page_audio_played();
    bool sound_running = played >= 0;
    if (sound_running != sound_was_running_) {
        // Sound came or went: each reference starts from here.
        sound_was_running_ = sound_running;
        frames_sent_ = 0;
        sound_batch_.clear();
        clock_origin_ms_ = host_ms;
        clock_origin_ps_ = now;
    }
    if (sound_running) {
        int64_t queued = int64_t(frames_sent_ + sound_batch_.size() / 2) - int64_t(played);
        return (queued - TARGET_QUEUE_FRAMES) * PS_PER_FRAME;
    }
    if (host_ms - clock_origin_ms_ > (to_seconds(now - clock_origin_ps_) * 1e3) + LARGEST_LAG_MS) {
        clock_origin_ms_ = host_ms;
        clock_origin_ps_ = now;
    }
    double reference_ps = double(clock_origin_ps_) + (host_ms - clock_origin_ms_) * 1e9;
    return int64_t(double(now) - reference_ps);
}

void WebHost::pace(VirtualTime now) {
    double host_ms = emscripten_get_now();
    if (web_.test) {
        if (host_ms - last_yield_ms_ >= TEST_YIELD_INTERVAL_MS) sleep_ms(0);
        return;
    }
    give_keys();
    present_if_due(host_ms, false);
    for (int64_t ahead = ahead_ps(now, host_ms); ahead > PACE_SLACK_PS;
         ahead = ahead_ps(now, host_ms)) {
        unsigned ms =
            unsigned(std::clamp<int64_t>(ahead / int64_t(PS_PER_MS), 1, LONGEST_SLEEP_MS));
        sleep_ms(ms);
        host_ms = emscripten_get_now();
        give_keys();
        present_if_due(host_ms, false);
    }
    if (host_ms - last_yield_ms_ >= YIELD_INTERVAL_MS) sleep_ms(0);
}

bool WebHost::wait_for_input(VirtualTime now, VirtualTime until) {
    (void)now;
    (void)until;
    if (web_.test) return false;  // only the keys typed ahead reach a test run
    give_keys();
    present_if_due(emscripten_get_now(), true);
    return true;  // someone may still press a key; the pacing makes the time pass
}

}  // namespace pc
