/*
 * Keeps one status line on stderr, drawn over itself. update() limits the redraw rate, smooths the
 * speed and estimates the time left, then has text() format the result; clear() erases the line,
 * also on destruction. shown_ links them: it selects the reference time for the next redraw and
 * makes clear() do nothing when no line is up.
 */
#include "host/core/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace pc {

namespace {
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
// How much of the newest speed each redraw takes into the recent one.
constexpr double SPEED_WEIGHT = 0.25;
}

std::unique_ptr<ProgressLine> ProgressLine::open_if_terminal() {
    if (!isatty(STDERR_FILENO)) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ProgressLine>(new ProgressLine());
}

ProgressLine::~ProgressLine() {
    clear();
}

std::string ProgressLine::text(VirtualTime now, std::optional<VirtualTime> end, uint64_t frames,
                               double host_seconds, std::optional<double> seconds_left) {
    char line[200];
    int n = std::snprintf(line, sizeof line, "%.1f", to_seconds(now));
    // A zero end would divide by zero, so it is treated as unknown. Capping `now` keeps the share
    // at 100% when the run passes its end.
    if (end && *end > 0)
        n += std::snprintf(line + n, sizeof line - size_t(n), " of %.1f virtual s (%.0f%%)",
                           to_seconds(*end),
                           100.0 * to_seconds(std::min(now, *end)) / to_seconds(*end));
    else
        n += std::snprintf(line + n, sizeof line - size_t(n), " virtual s");
    n += std::snprintf(line + n, sizeof line - size_t(n), ", %llu frames",
                       static_cast<unsigned long long>(frames));
    if (host_seconds > 0)
        n += std::snprintf(line + n, sizeof line - size_t(n), ", %.1fx real time",
                           to_seconds(now) / host_seconds);
    if (seconds_left)
        std::snprintf(line + n, sizeof line - size_t(n), ", %.0f s left", *seconds_left);
    return line;
}

void ProgressLine::update(VirtualTime now, std::optional<VirtualTime> end, uint64_t frames) {
    Clock::time_point host_now = Clock::now();
    if (shown_ && host_now - last_ < REDRAW_INTERVAL) return;
    if (!shown_ && host_now - start_ < REDRAW_INTERVAL) return;  // a short run shows nothing
    double since = std::chrono::duration<double>(host_now - (shown_ ? last_ : start_)).count();
    if (since > 0) {
        // The min() turns a step back in virtual time into a speed of zero.
        double speed = to_seconds(now - std::min(now, last_virtual_)) / since;
        // The first reading is taken whole, later ones by weight: from 10, a new speed of 2 gives
        // 10 + 0.25 * (2 - 10) = 8.
        speed_ = shown_ ? speed_ + SPEED_WEIGHT * (speed - speed_) : speed;
    }
    last_ = host_now;
    last_virtual_ = now;
    shown_ = true;
    double host_seconds = std::chrono::duration<double>(host_now - start_).count();
    if (!end) end = expected_end_;
    std::optional<double> left;
    // With 60 virtual seconds to go at speed 20 this gives 3 s; at speed zero the estimate is left
    // out.
    if (end && speed_ > 0) left = to_seconds(*end - std::min(now, *end)) / speed_;
    // Carriage return and erase-to-end-of-line: the line is drawn over itself.
    std::fprintf(stderr, "\r%s\033[K", text(now, end, frames, host_seconds, left).c_str());
    std::fflush(stderr);
}

void ProgressLine::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace pc
