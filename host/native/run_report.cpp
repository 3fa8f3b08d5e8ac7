/*
 * Turns the counters of a finished run into lines on stderr and completes its video. run_session
 * calls these functions while the machine and the host still exist, since the figures are read
 * from them. finish_video also returns whether the recording was completed, which can change the
 * exit status; the others just print.
 */
#include "host/native/run_report.h"

#include <sys/resource.h>

#include <cstdio>

#include "host/core/exit_status.h"
#include "host/native/audio.h"
#include "host/native/video/video_recorder.h"

namespace pc {

double RunMeasure::cpu_seconds() {
    // Zeroed first, so a failed getrusage counts as no time. RUSAGE_SELF adds up all threads of
    // the process but not its children.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void print_stats(const char* name, const RunMeasure& measure, const Machine& machine,
                 uint64_t pictures, const AudioDevice* audio) {
    VirtualTime virtual_time = machine.now();
    double host =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - measure.start).count();
    double cpu = RunMeasure::cpu_seconds() - measure.cpu_start;
    double virtual_seconds = to_seconds(virtual_time);
    // For 10 virtual s in 4 host s with 5 s of CPU this prints 2.50 virtual s per host s and
    // 125.0%; several threads can take the share above 100. A host time of zero prints 0 instead
    // of dividing.
    std::fprintf(stderr,
                 "%s: %.3f virtual s in %.3f host s (%.2f virtual s per host s), host CPU %.3f s "
                 "(%.1f%%)",
                 name, virtual_seconds, host, host > 0 ? virtual_seconds / host : 0.0, cpu,
                 host > 0 ? 100.0 * cpu / host : 0.0);
    std::fprintf(stderr, ", %llu of its polls skipped, %llu pictures shown",
                 static_cast<unsigned long long>(machine.polls_skipped()),
                 static_cast<unsigned long long>(pictures));
    // Left out when there is no sound device. The line is built in pieces, and its newline comes
    // last.
    if (audio)
        std::fprintf(stderr, ", mean sound latency %.1f ms, %llu underruns",
                     audio->latency_seconds() * 1e3,
                     static_cast<unsigned long long>(audio->underruns()));
    std::fprintf(stderr, "\n");
}

bool finish_video(const char* name, VideoRecorder& video, const std::filesystem::path& file, int exit_code) {
    std::string error;
    if (!video.finish(error)) {
        std::fprintf(stderr, "%s: --video: %s; no video written\n", name, error.c_str());
        return false;
    }
    // A stopped run still returns true: its shorter file was completed, and the exit code already
    // tells of the stop.
    if (exit_code > EXIT_SIGNAL_BASE)
        std::fprintf(stderr,
                     "%s: --video: the run was stopped; %s holds its first %.3f s (%llu frames)\n",
                     name, file.c_str(), video.seconds_written(),
                     static_cast<unsigned long long>(video.frames_written()));
    return true;
}

void report_clipping(const char* name, double gain_db, const SoundGain& gain,
                     uint64_t clipped_by_mix) {
    // Adds both places where samples clip: 3 in the mix and 2 in the gain, out of 100000, print as
    // 5 and 0.0050%.
    uint64_t clipped = clipped_by_mix + gain.samples_clipped();
    if (clipped == 0) return;
    std::fprintf(stderr, "%s: %llu of %llu sound samples clipped (%.4f%%) at --gain %+.1f dB\n",
                 name, static_cast<unsigned long long>(clipped),
                 static_cast<unsigned long long>(gain.samples()),
                 gain.samples() ? 100.0 * double(clipped) / double(gain.samples()) : 0.0, gain_db);
}

}  // namespace pc
