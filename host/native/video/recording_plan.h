// Before a headless recording the run is made once more without any output, as fast as the
// machine goes (a fraction of a second for the whole show): a run is a pure function of its
// command line, so this survey shows beforehand where the run ends, which sound device plays,
// what the clip's pictures are made of (an animated PNG's size and palette), and, with
// --loudness, how loud the clip is. From it follow the recording's start, its tags and its
// gain, and the command line's clip is checked against the run it will really be.
#pragma once

#include <optional>
#include <string>

#include "host/core/options/options.h"
#include "host/native/run_host.h"
#include "host/native/video/video_recorder.h"

namespace pc {

struct RecordingPlan {
    VideoStart video;                  // what --video starts with
    double gain_db = 0;                // for every sound of the run
    std::optional<VirtualTime> end;    // where the run will end, when the survey saw it
    std::string sound_device;          // the one that played, in words
    std::string loudness_line;         // what --loudness has to say, or ""
    std::string clip_line;             // a --video-to the run does not reach, said, or ""
};

// What the command line asks for needs a survey first: a headless run that records.
bool recording_needs_survey(const HostOptions& options);

// The plan of the run that `options` ask for, surveyed where that is needed; its gain goes
// into `options`, its lines onto stderr. Empty, with `code` the exit status, when the run
// cannot give what the command line asks for (the line said).
std::optional<RecordingPlan> prepare_recording(const MachineSettings& settings,
                                               HostOptions& options, const HostProgram& program,
                                               int& code);

// Surveys the run and plans the recording. False when the run cannot give what the command
// line asks for: `code` is then the exit status and `error` its line (without the program's
// name).
bool plan_recording(const MachineSettings& settings, const HostOptions& options,
                    const HostProgram& program, RecordingPlan& plan, int& code,
                    std::string& error);

// The line a headless recording ends with: file, length, frames and size.
std::string recording_summary(const std::filesystem::path& file, double seconds,
                              uint64_t frames, uint64_t bytes);

// The sound device in words, as the comment of a recording says it.
std::string sound_device_comment(const std::string& device);

}  // namespace pc
