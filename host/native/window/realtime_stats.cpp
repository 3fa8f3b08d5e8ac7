/*
 * Measures how a run keeps up with real time and puts the result into one line of text. restart()
 * and finish() take readings of the wall clock and the CPU clocks, and report() works with their
 * differences, so what came before the last restart() drops out. The counters are plain totals
 * that order nothing else, hence the relaxed updates; the picture-to-sound offsets belong
 * together, so a mutex guards them along with the refresh text. The start and end readings have no
 * lock, so report() belongs after finish(), when no other thread writes them.
 */
#include "host/native/window/realtime_stats.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/native/audio.h"

namespace pc {

namespace {
double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}
// A measurement of no length gives 0 instead of a division by zero. 0.5 CPU seconds in 2 host
// seconds give 25; the process can pass 100, as its threads run side by side.
double percent(double part, double whole) {
    return whole > 0 ? 100.0 * part / whole : 0.0;
}
}  // namespace

// The clock is that of the calling thread alone, so restart() and finish() must run on the same
// thread for their difference to mean anything.
double RealTimeStats::thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double RealTimeStats::process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RealTimeStats::restart() {
    // With the end set to the start, a report before finish() shows spans of 0 and not the end of
    // an earlier measurement.
    start_ = end_ = Clock::now();
    thread_cpu_start_ = thread_cpu_end_ = thread_cpu_seconds();
    process_cpu_start_ = process_cpu_end_ = process_cpu_seconds();
    for (auto* counter : {&made_, &presented_, &late_, &never_shown_})
        counter->store(0, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    // refresh_ keeps its text, so set_refresh() need not be called again after a restart.
    offsets_ = 0;
    offset_sum_ms_ = offset_abs_sum_ms_ = offset_abs_max_ms_ = 0;
}

void RealTimeStats::finish() {
    end_ = Clock::now();
    thread_cpu_end_ = thread_cpu_seconds();
    process_cpu_end_ = process_cpu_seconds();
}

void RealTimeStats::picture_presented(bool late, const double* after_sound_ms) {
    presented_.fetch_add(1, std::memory_order_relaxed);
    if (late) late_.fetch_add(1, std::memory_order_relaxed);
    // Without a sound clock the picture counts as presented but adds no offset; the means divide
    // by offsets_, not by presented_.
    if (!after_sound_ms) return;
    std::lock_guard lock(mutex_);
    ++offsets_;
    offset_sum_ms_ += *after_sound_ms;
    // The signed sum shows a steady shift, the absolute one the spread: +4 and -4 ms give a mean
    // of 0.0 but 4.0 apart.
    offset_abs_sum_ms_ += std::fabs(*after_sound_ms);
    offset_abs_max_ms_ = std::max(offset_abs_max_ms_, std::fabs(*after_sound_ms));
}

void RealTimeStats::set_refresh(const std::string& how) {
    std::lock_guard lock(mutex_);
    refresh_ = how;
}

std::string RealTimeStats::report(const AudioDevice* audio) const {
    double host = std::chrono::duration<double>(end_ - start_).count();
    double thread_cpu = thread_cpu_end_ - thread_cpu_start_;
    double process_cpu = process_cpu_end_ - process_cpu_start_;
    auto per_second = [host](uint64_t n) { return host > 0 ? double(n) / host : 0.0; };
    uint64_t made = made_.load(), presented = presented_.load();
    char line[640];
    int n = std::snprintf(
        line, sizeof line,
        "real time %.3f host s: machine thread CPU %.3f s (%.1f%%), process CPU %.3f s (%.1f%%); "
        "pictures made %llu (%.1f/s), presented %llu (%.1f/s), %llu never shown, %llu late",
        host, thread_cpu, percent(thread_cpu, host), process_cpu, percent(process_cpu, host),
        static_cast<unsigned long long>(made), per_second(made),
        static_cast<unsigned long long>(presented), per_second(presented),
        static_cast<unsigned long long>(never_shown_.load()),
        static_cast<unsigned long long>(late_.load()));
    std::string text(line, size_t(std::max(n, 0)));
    std::lock_guard lock(mutex_);
    if (!refresh_.empty()) text += "; presents " + refresh_;
    if (offsets_ > 0) {
        std::snprintf(line, sizeof line,
                      "; picture after its sound %.1f ms mean, %.1f ms mean apart, %.1f ms at most",
                      offset_sum_ms_ / double(offsets_), offset_abs_sum_ms_ / double(offsets_),
                      offset_abs_max_ms_);
        text += line;
    }
    if (audio) {
        // The queued part is the whole latency less the device's: 50 ms with a 20 ms device buffer
        // print as queued 30.0.
        std::snprintf(line, sizeof line,
                      "; sound latency %.1f ms (queued %.1f + device buffer %.1f), %llu underruns",
                      audio->latency_seconds() * 1e3,
                      (audio->latency_seconds() - audio->device_latency_seconds()) * 1e3,
                      audio->device_latency_seconds() * 1e3,
                      static_cast<unsigned long long>(audio->underruns()));
        text += line;
    }
    return text;
}

}  // namespace pc
