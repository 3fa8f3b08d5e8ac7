/*
 * Turns window keys into commands, and supplies the replay plan and the overlay texts. Nothing
 * here runs the machine: on_key() only answers with a command, and the pause state it consults
 * changes through set_paused() alone.
 */
#include "host/core/viewer/controller.h"

#include <cstdio>

namespace pc {

namespace {

// Stops at power-on, time 0: 5 s back from 3 s gives 0.
VirtualTime back_by(VirtualTime now, VirtualTime step) {
    return now > step ? now - step : 0;
}

}  // namespace

ViewerAction ViewerController::on_key(ViewerKey key, VirtualTime now) {
    switch (key) {
        case ViewerKey::PAUSE:
            // paused_ is not switched here. Until set_paused() is called, another press asks for
            // the same command again.
            return {paused_ ? ViewerCommand::RESUME : ViewerCommand::PAUSE};
        case ViewerKey::FRAME_STEP:
            return {ViewerCommand::STEP};
        case ViewerKey::BACK:
            return {ViewerCommand::SEEK, back_by(now, SEEK_STEP)};
        case ViewerKey::FORWARD:
            return {ViewerCommand::SEEK, now + SEEK_STEP};
        case ViewerKey::BACK_LONG:
            return {ViewerCommand::SEEK, back_by(now, SEEK_STEP_LONG)};
        case ViewerKey::FORWARD_LONG:
            return {ViewerCommand::SEEK, now + SEEK_STEP_LONG};
        case ViewerKey::RESTART:
            return {ViewerCommand::RESTART};
        case ViewerKey::SCREENSHOT:
            return {ViewerCommand::SCREENSHOT};
        case ViewerKey::RECORD_SOUND:
            return {ViewerCommand::RECORD_SOUND};
        case ViewerKey::RECORD_VIDEO:
            return {ViewerCommand::RECORD_VIDEO};
        case ViewerKey::FULL_SCREEN_ON:
            return {ViewerCommand::FULL_SCREEN_ON};
        case ViewerKey::FULL_SCREEN_OFF:
            return {ViewerCommand::FULL_SCREEN_OFF};
    }
    return {ViewerCommand::RESUME};
}

ReplayPlan replay_to(const std::vector<KeyBatch>& keys, VirtualTime target, bool paused) {
    ReplayPlan plan;
    // Keys given at or after the target belong to the future that the seek abandons.
    for (const KeyBatch& batch : keys)
        if (batch.at < target) plan.keys.push_back(batch);
    // A target of 0 is power-on itself, with nothing to run headless, so fast_to stays empty.
    // pause_at is still set, so that a paused seek to the start stands still there.
    if (target > 0) plan.fast_to = target;
    if (paused) plan.pause_at = target;
    return plan;
}

std::string seconds_text(VirtualTime t) {
    char text[32];
    // Milliseconds are cut off, not rounded, and keep their leading zeros: 5.0079 s reads "5.007
    // s".
    std::snprintf(text, sizeof text, "%llu.%03llu s",
                  static_cast<unsigned long long>(t / PS_PER_SECOND),
                  static_cast<unsigned long long>(t % PS_PER_SECOND / PS_PER_MS));
    return text;
}

std::string overlay_line(std::string_view what, VirtualTime now, std::string_view screen) {
    std::string line(what);
    line += "  " + seconds_text(now);
    if (!screen.empty()) line += "  " + std::string(screen);
    return line;
}

std::string screen_name(uint8_t video_mode) {
    switch (video_mode) {
        case 0x03:
            return "text 80x25";
        case 0x13:
            return "graphics 320x200";
        default: {
            char text[24];
            // Other modes show as two hexadecimal digits: 0x0D gives "mode 0Dh".
            std::snprintf(text, sizeof text, "mode %02Xh", video_mode);
            return text;
        }
    }
}

}  // namespace pc
