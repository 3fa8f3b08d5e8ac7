/*
 * Works out, before a headless recording starts, what only a run can tell: when it ends, which
 * sound device plays, an animated PNG's size and colours, and the gain for a loudness target.
 * survey() runs the program on a fresh machine under a SurveyHost, which fills a SurveyResult.
 * prepare_recording() calls plan_recording() if a survey is needed; that surveys once and, for a
 * loudness target, goes on to plan_loudness(), which runs the program up to four more times.
 * Failures come back as false with an exit code and an error text, which prepare_recording()
 * prints.
 */
#include "host/native/video/recording_plan.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <unordered_set>

#include "host/core/pictures/screen_state.h"
#include "host/core/sound/gain.h"
#include "host/native/video/loudness_meter.h"
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "platform/machine/audio_output.h"
#include "platform/sound/sound_blaster/sound_blaster.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// The loudest a true peak may be, and how far below it the gain aims so that the rounding of
// 16-bit samples cannot take it over.
constexpr double TRUE_PEAK_LIMIT_DBTP = -1.0;
// The first gain therefore aims at -1.02 dBTP, while a measured peak is accepted up to -1.0.
constexpr double TRUE_PEAK_MARGIN_DB = 0.02;

// What a survey is to look at.
struct SurveyAsk {
    bool pictures = false;           // an animated PNG's size and colours
    LoudnessMeter* meter = nullptr;  // the clip's sound, after `gain_db`
    double gain_db = 0;
};

// Fields keep these defaults when the survey did not look for them or never met them: a width of 0
// means that no picture of the clip was taken.
struct SurveyResult {
    int code = 0;
    bool ended = false;  // by itself or at its end time; not for want of keys
    VirtualTime ended_at = 0;
    std::string sound_device;              // "" while none has played
    int width = 0, height = 0;             // the clip's first picture
    std::unordered_set<uint32_t> colours;  // its colours, until there are more than 256
    bool too_many_colours = false;
};

// A host without outputs: it watches the clip's pictures and sound and says nothing.
class SurveyHost final : public Host {
  public:
    // The machine, the ask and the result are held by reference and must outlive the host. Without
    // video_from the clip begins at time 0; without video_to end_frame_ stays empty and the clip
    // is open at its end.
    SurveyHost(Machine& machine, const HostOptions& options, const SurveyAsk& ask,
               SurveyResult& result)
        : Host(machine, options, HostDevices{}, ReplayPlan{}, "survey"),
          machine_(machine),
          ask_(ask),
          result_(result),
          gain_(ask.gain_db),
          first_frame_(monitor_frame_at(options.video_from.value_or(0))),
          span_(SoundSpan::of_clip(options.video_from.value_or(0), options.video_to,
                                   AudioOutput::RATE_HZ)) {
        if (options.video_to) end_frame_ = monitor_frame_at(*options.video_to);
    }

    void frame_scanned(Vga& vga, VirtualTime at) override {
        if (!ask_.pictures || result_.too_many_colours) return;
        uint64_t frame = monitor_frame_at(at);
        // The clip is half open: the frame that holds its start belongs to it, the frame that
        // holds video_to does not.
        if (frame < first_frame_ || (end_frame_ && frame >= *end_frame_)) return;
        // A frame that update() turns down is left before its picture is fetched and its pixels
        // are walked.
        if (!state_.update(machine_, vga)) return;
        ScreenPicture picture = vga.picture();
        if (result_.width == 0) {
            result_.width = picture.width;
            result_.height = picture.height;
        }
        // Only a colour not seen before gets as far as the size check. The 257th sets the flag and
        // empties the set, and later frames then return at the top; the size noted above stays
        // valid.
        for (uint32_t rgb : picture.rgb) {
            if (!result_.colours.insert(rgb & 0xFFFFFF).second) continue;
            if (result_.colours.size() > 256) {
                result_.too_many_colours = true;
                result_.colours.clear();
                return;
            }
        }
    }

    void audio_frames(const int16_t* left_right, size_t frames) override {
        // frames_done() is taken to count this block already, so its start lies `frames` back:
        // with 4800 done and a block of 480, the block begins at frame 4320.
        uint64_t first = machine_.audio().frames_done() - frames;
        // Comes before the cut to the clip, so sound outside the clip names the device too.
        if (result_.sound_device.empty()) notice_device(left_right, frames);
        if (!ask_.meter) return;
        auto [skip, count] = span_.cut(first, frames);
        if (count == 0) return;
        // `skip` counts stereo frames, hence two samples each. The gain goes on before the meter,
        // so the figures are those of the sound after `gain_db`.
        const int16_t* sound = gain_.apply(left_right + 2 * skip, count);
        ask_.meter->add(sound, count);
    }

    void console_text(const char*, size_t) override {}
    void machine_note(const std::string&) override {}

  private:
    // The first sound heard tells which card plays: the Sound Blaster while its transfer
    // runs, else the UltraSound, the machine's only other.
    void notice_device(const int16_t* left_right, size_t frames) {
        bool heard = false;
        // Stops at the first sample that is not zero. A block of pure silence leaves the device
        // unnamed, and the next block is tried.
        for (size_t i = 0; i < 2 * frames && !heard; ++i) heard = left_right[i] != 0;
        if (!heard) return;
        SoundBlaster* card = machine_.sound_blaster();
        if (card && card->transfer_running())
            result_.sound_device =
                card->transfer_stereo() ? "Sound Blaster Pro, stereo" : "Sound Blaster, mono";
        else
            result_.sound_device = "Gravis UltraSound";
    }

    Machine& machine_;
    const SurveyAsk& ask_;
    SurveyResult& result_;
    SoundGain gain_;
    uint64_t first_frame_;
    std::optional<uint64_t> end_frame_;
    SoundSpan span_;
    ScreenState state_;
};

// Runs the program once on a machine of its own. Nothing is thrown on for the exceptions caught
// below: they become an exit code in the result, and `ended` tells whether the run reached an end
// of its own or its end time.
SurveyResult survey(const MachineSettings& settings, const HostOptions& options,
                    const HostProgram& program, const SurveyAsk& ask) {
    // The run as the command line makes it, with nothing written.
    HostOptions quiet = options;
    quiet.wav.reset();
    quiet.video.reset();
    quiet.screenshots.clear();
    quiet.stats = false;
    SurveyResult result;
    Machine machine(settings);
    MachineScope scope(machine);
    SurveyHost host(machine, quiet, ask, result);
    machine.set_host(&host);
    bool abandoned = true;
    try {
        result.code = machine.run_program(program.name, quiet.command_tail, program.entry);
        // Brings the sound up to the run's last moment, so that its tail still reaches
        // audio_frames() before the result is read.
        machine.audio().render_to(machine.now());
        result.ended = true;
        abandoned = false;
    } catch (const HostStop& stop) {
        // A stop because of the end time counts as an end and gets its last sound; another stop
        // leaves `ended` false. In both cases the program did not return, so `abandoned` stays
        // true and its files are closed below.
        result.code = stop.exit_code;
        if (stop.until) {
            machine.audio().render_to(machine.now());
            result.ended = true;
        }
    } catch (const InputExhausted&) {
        result.code = EXIT_INPUT_EXHAUSTED;
    } catch (const std::exception&) {
        // The exception's text is dropped; the caller sees only the code and that the run did not
        // end.
        result.code = EXIT_INTERNAL_ERROR;
    }
    result.ended_at = machine.now();
    // The recording's run makes the programs' files again.
    if (abandoned) machine.dos().close_all_files();
    host.delete_files_left();
    // Locals are destroyed in reverse order, the host before the machine, so the machine has to
    // let go of it here.
    machine.set_host(nullptr);
    return result;
}

// One decimal is kept: -22.96 with "LUFS" gives "-23.0 LUFS".
std::string decibels_text(double value, const char* unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

// Measures the clip at `gain_db`.
bool measure(const MachineSettings& settings, const HostOptions& options,
             const HostProgram& program, double gain_db, Loudness& loudness, int& code,
             std::string& error) {
    // The meter is opened before the survey, so a missing module is reported without a run being
    // spent on it.
    LoudnessMeter meter;
    if (!meter.open(error)) {
        code = EXIT_USAGE;
        error = "--loudness: " + error;
        return false;
    }
    SurveyAsk ask;
    ask.meter = &meter;
    ask.gain_db = gain_db;
    SurveyResult result = survey(settings, options, program, ask);
    // Codes up to EXIT_SIGNAL_BASE do not stop the measurement: whatever sound the run made is
    // still judged by finish().
    if (result.code > EXIT_SIGNAL_BASE) {
        code = result.code;
        error = "the run was stopped while its loudness was measured";
        return false;
    }
    if (!meter.finish(loudness, error)) {
        code = EXIT_INTERNAL_ERROR;
        error = "--loudness: " + error;
        return false;
    }
    return true;
}

// Chooses the gain that brings the clip to the loudness asked for, and says so.
bool plan_loudness(const MachineSettings& settings, const HostOptions& options,
                   const HostProgram& program, RecordingPlan& plan, int& code, std::string& error) {
    // The caller must have checked that options.loudness is set.
    double target = *options.loudness;
    Loudness measured;
    if (!measure(settings, options, program, 0, measured, code, error)) return false;
    // Silence has no loudness to start from, so no difference to the target can be worked out. The
    // 0 dB set here also replaces the gain that plan_recording() took from the options.
    if (measured.gated_out) {
        plan.gain_db = 0;
        plan.loudness_line =
            "--loudness: the sound is silent (no sound device plays, or it stays below -70 "
            "LUFS); it is recorded as it is, no gain was applied";
        return true;
    }
    // Measured at 0 dB, the distance to the target is the gain itself: a target of -16 and a
    // measured -23 LUFS give +7 dB.
    double gain = target - measured.integrated_lufs;
    bool held = false;
    // The gain that the peak still allows: a true peak of -3.0 dBTP leaves -1.0 - 0.02 + 3.0 =
    // 1.98 dB, so a wanted +7 dB would be held at 1.98.
    double peak_room = TRUE_PEAK_LIMIT_DBTP - TRUE_PEAK_MARGIN_DB - measured.true_peak_dbtp;
    if (gain > peak_room) {
        gain = peak_room;
        held = true;
    }
    // A change made by this clamp leaves `held` alone, since that flag speaks only of the true
    // peak.
    gain = std::clamp(gain, MIN_GAIN_DB, MAX_GAIN_DB);
    // The gain rounds each sample to 16 bits again: what the recording will hold is measured
    // as it is, and the gain lowered should its peak still pass the limit.
    Loudness reached;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!measure(settings, options, program, gain, reached, code, error)) return false;
        if (reached.true_peak_dbtp <= TRUE_PEAK_LIMIT_DBTP) break;
        // Takes off the overshoot plus the margin: a peak of -0.7 dBTP lowers the gain by 0.3 +
        // 0.02 = 0.32 dB.
        gain -= reached.true_peak_dbtp - TRUE_PEAK_LIMIT_DBTP + TRUE_PEAK_MARGIN_DB;
        held = true;
    }
    plan.gain_db = gain;
    char line[320];
    std::snprintf(line, sizeof line,
                  "--loudness: the sound measures %s, true peak %s; at a gain of %+.2f dB%s it "
                  "reaches %s, true peak %s",
                  decibels_text(measured.integrated_lufs, "LUFS").c_str(),
                  decibels_text(measured.true_peak_dbtp, "dBTP").c_str(), gain,
                  held ? " (held down by the true peak)" : "",
                  decibels_text(reached.integrated_lufs, "LUFS").c_str(),
                  decibels_text(reached.true_peak_dbtp, "dBTP").c_str());
    plan.loudness_line = line;
    return true;
}

}  // namespace

// Without `headless` the answer is false whatever else is asked. With it, a loudness target or one
// bound of the clip is enough, even when no video is written.
bool recording_needs_survey(const HostOptions& options) {
    if (!options.headless) return false;
    return options.video || options.loudness || options.video_from || options.video_to;
}

// An empty name, from a survey that heard nothing, becomes "Sound: none".
std::string sound_device_comment(const std::string& device) {
    return "Sound: " + (device.empty() ? std::string("none") : device);
}

// Fills the plan step by step, so on false it may be partly filled and only `code` and `error`
// count. The first survey carries no meter; pictures are looked at only for an animated PNG.
bool plan_recording(const MachineSettings& settings, const HostOptions& options,
                    const HostProgram& program, RecordingPlan& plan, int& code,
                    std::string& error) {
    bool apng = options.video && video_container_of(*options.video) == VideoContainer::APNG;
    SurveyAsk ask;
    ask.pictures = apng;
    SurveyResult result = survey(settings, options, program, ask);
    if (result.code > EXIT_SIGNAL_BASE) {
        code = result.code;
        error = "the run was stopped before its recording began";
        return false;
    }
    VirtualTime from = options.video_from.value_or(0);
    // A run that stopped for want of keys, for example, has no end to plan with, and plan.end is
    // left as it was.
    if (result.ended) {
        plan.end = result.ended_at;
        // The clip must hold a picture of the run.
        if (options.video_from && monitor_frame_at(result.ended_at) <= monitor_frame_at(from)) {
            code = EXIT_USAGE;
            error = "--video-from: the run ends at " + seconds_text(result.ended_at) +
                    ", before the clip would begin";
            return false;
        }
        // A clip asked to end after the run is as long as the run makes it, and says so.
        if (options.video_to &&
            monitor_frame_at(*options.video_to) > monitor_frame_at(result.ended_at))
            plan.clip_line = "--video-to: the run ends at " + seconds_text(result.ended_at) +
                             ", so the clip ends there";
        // The check above, or a start at 0, keeps this difference from going below zero. The cast
        // comes first so that the product is formed in VirtualTime.
        if (apng && result.ended_at - from > VirtualTime(MAX_APNG_SECONDS) * PS_PER_SECOND) {
            code = EXIT_USAGE;
            error = "--video: an animated PNG holds at most " + std::to_string(MAX_APNG_SECONDS) +
                    " s and the clip runs from " + seconds_text(from) + " to " +
                    seconds_text(result.ended_at) + "; choose a shorter one with --video-to";
            return false;
        }
    }
    plan.sound_device = result.sound_device;

    VideoStart& video = plan.video;
    video.options = options.video_options;
    video.tags.title = program.title ? program.title : program.shown_name();
    // Artist and year may be null, and a std::string must not be assigned a null pointer.
    video.tags.artist = program.artist ? program.artist : "";
    video.tags.year = program.year ? program.year : "";
    video.tags.comment = sound_device_comment(result.sound_device);
    video.from = from;
    // Stays as asked even when the run ends earlier; the run's own end is in plan.end.
    video.to = options.video_to;
    if (apng) {
        if (result.width == 0) {
            code = EXIT_USAGE;
            error = "--video: the clip holds no picture";
            return false;
        }
        video.options.width = result.width;
        video.options.height = result.height;
        // With more than 256 colours the set has been emptied, and the palette is left unfilled.
        if (!result.too_many_colours) {
            video.palette.assign(result.colours.begin(), result.colours.end());
            // An unordered_set has no fixed order; sorting makes the same colours give the same
            // palette each time.
            std::sort(video.palette.begin(), video.palette.end());
        }
    }
    // The default, which plan_loudness() overwrites when a loudness is asked for.
    plan.gain_db = options.gain_db;
    if (options.loudness && !plan_loudness(settings, options, program, plan, code, error))
        return false;
    return true;
}

// An empty result means that the error has been printed and `code` set; on success `code` is left
// to the caller.
std::optional<RecordingPlan> prepare_recording(const MachineSettings& settings,
                                               HostOptions& options, const HostProgram& program,
                                               int& code) {
    RecordingPlan plan;
    if (recording_needs_survey(options)) {
        std::string error;
        if (!plan_recording(settings, options, program, plan, code, error)) {
            std::fprintf(stderr, "%s: %s\n", program.shown_name(), error.c_str());
            return std::nullopt;
        }
        // Written back into the caller's options, so that they carry the chosen gain from here on.
        options.gain_db = plan.gain_db;
        // Either line is empty when there is nothing to tell. QUIET holds back these notes, but
        // not the error above.
        for (const std::string* line : {&plan.clip_line, &plan.loudness_line})
            if (!line->empty() && options.verbosity != Verbosity::QUIET)
                std::fprintf(stderr, "%s: %s\n", program.shown_name(), line->c_str());
        return plan;
    }
    // A window records from where it starts (--start-at), with the device still to be chosen.
    plan.video.options = options.video_options;
    // These tags match those of a surveyed plan except for the comment, which needs a sound device
    // that is not known yet.
    plan.video.tags.title = program.title ? program.title : program.shown_name();
    plan.video.tags.artist = program.artist ? program.artist : "";
    plan.video.tags.year = program.year ? program.year : "";
    plan.video.from = options.start_at.value_or(0);
    plan.gain_db = options.gain_db;
    return plan;
}

std::string recording_summary(const fs::path& file, double seconds, uint64_t frames,
                              uint64_t bytes) {
    // snprintf cuts a longer line, as a very long path could make, at 511 characters.
    char line[512];
    // A megabyte is a million bytes here, with two decimals below 10 and one from there on:
    // 9870000 bytes give "9.87 MB", 12340000 give "12.3 MB".
    double megabytes = double(bytes) / 1e6;
    std::snprintf(line, sizeof line, "%s: %.3f s, %llu frames, %.*f MB", file.c_str(), seconds,
                  static_cast<unsigned long long>(frames), megabytes < 10 ? 2 : 1, megabytes);
    return line;
}

}  // namespace pc
