/*
 * Loads the measuring engine from a module at run time and passes sound on to it. open() comes
 * first: add() without an engine does nothing, and finish() without one fails. The first failure
 * in add() is kept in error_, stops further sound from reaching the engine, and is reported by
 * finish().
 */
#include "host/native/video/loudness_meter.h"

#include "host/native/host_module.h"
#include "host/native/video/video_recorder_engine.h"

namespace pc {

LoudnessMeter::LoudnessMeter() : module_(beside_executable(VIDEO_MODULE_FILE)) {}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::open(std::string& error) {
    std::string why;
    auto make = reinterpret_cast<MakeLoudnessEngine>(
        module_entry(module_, LOUDNESS_ENGINE_ENTRY, why));
    if (!make) {
        error = "loudness measurement is not available: " + why;
        return false;
    }
    engine_.reset(make(LOUDNESS_ENGINE_VERSION, why));
    if (!engine_) {
        error = "loudness measurement is not available: " +
                (why.empty() ? module_.string() + ": a module of another build" : why);
        return false;
    }
    error_.clear();
    return true;
}

void LoudnessMeter::add(const int16_t* left_right, size_t frames) {
    if (engine_ && error_.empty()) engine_->add(left_right, frames, error_);
}

bool LoudnessMeter::finish(Loudness& result, std::string& error) {
    if (!engine_) {
        error = "the loudness meter was not opened";
        return false;
    }
    if (error_.empty()) engine_->finish(result, error_);
    // The engine goes on success and failure alike, so one open() serves one measurement.
    engine_.reset();
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    return true;
}

}  // namespace pc
