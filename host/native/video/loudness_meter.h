// The loudness of a run's sound as EBU R128 measures it: integrated loudness and true peak,
// by FFmpeg's ebur128 filter. Like the encoder, the meter lives in the video recorder module
// (video_recorder.so), opened on first use, so that only runs that measure load FFmpeg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pc {

struct Loudness {
    // Below the gate (no 400 ms block reaches -70 LUFS: silence, or nearly) there is no
    // integrated loudness to speak of.
    bool gated_out = true;
    double integrated_lufs = -70;
    double true_peak_dbtp = -200;  // -200 for digital silence
};

// The module's side of the meter.
class LoudnessEngine {
  public:
    virtual ~LoudnessEngine() = default;
    // Stereo frames at 48 kHz, interleaved. False once the filter has failed.
    virtual bool add(const int16_t* left_right, size_t frames, std::string& error) = 0;
    virtual bool finish(Loudness& result, std::string& error) = 0;
};

// Raised whenever the meter's interface changes.
inline constexpr int LOUDNESS_ENGINE_VERSION = 1;
inline constexpr const char* LOUDNESS_ENGINE_ENTRY = "make_loudness_engine";
// A new meter, or nullptr with `error` set (or when `version` is not the module's own).
using MakeLoudnessEngine = LoudnessEngine* (*)(int version, std::string& error);

class LoudnessMeter {
  public:
    // With the module beside the executable.
    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // False with `error` (one line) when the module or the filter cannot be set up.
    bool open(std::string& error);
    void add(const int16_t* left_right, size_t frames);
    // The measurement of everything added; false with `error` when the filter failed.
    bool finish(Loudness& result, std::string& error);

  private:
    std::filesystem::path module_;
    std::unique_ptr<LoudnessEngine> engine_;
    std::string error_;
};

}  // namespace pc
