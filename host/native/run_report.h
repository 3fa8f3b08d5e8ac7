// What a native run says at its end on stderr: --stats (virtual and host time, CPU, skipped
// polls, sound latency), clipped samples, and how a --video came out.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "host/core/sound/gain.h"
#include "platform/machine/machine.h"

namespace pc {

class AudioDevice;
class VideoRecorder;

// Host time and CPU since the session began.
struct RunMeasure {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double cpu_start = cpu_seconds();

    static double cpu_seconds();
};

// The --stats line.
void print_stats(const char* name, const RunMeasure& measure, const Machine& machine,
                 uint64_t pictures, const AudioDevice* audio);

// Completes the recording. A run stopped by a signal leaves a valid, shorter file, and says so.
bool finish_video(const char* name, VideoRecorder& video, const std::filesystem::path& file,
                  int exit_code);

// Samples the card's mix or the gain took beyond 16 bits.
void report_clipping(const char* name, double gain_db, const SoundGain& gain,
                     uint64_t clipped_by_mix);

}  // namespace pc
