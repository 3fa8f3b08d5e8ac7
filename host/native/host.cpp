#include "host/native/host.h"

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "host/native/audio.h"
#include "host/core/cleanup.h"
#include "host/core/keymap.h"
#include "host/core/picture_scale.h"
#include "host/core/png.h"
#include "host/native/presenter.h"
#include "host/core/progress_line.h"
#include "host/native/realtime_stats.h"
#include "host/native/terminal.h"
#include "host/native/video_recorder.h"
#include "host/native/viewer_session.h"
#include "host/core/wav.h"
#include "host/native/window.h"
#include "platform/chips/keyboard.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// A sound device's wait for its next callback never takes longer than the pacer's sleep.
constexpr auto LONGEST_SLEEP = std::chrono::milliseconds(Pacer::LONGEST_SLEEP_PS / int64_t(PS_PER_MS));
constexpr auto PUMP_INTERVAL = std::chrono::milliseconds(2);
// On the way to a seek's target the window is only looked at for a close.
constexpr auto SEEK_PUMP_INTERVAL = std::chrono::microseconds(16'667);
// Headless runs look at the terminal every this many paces (virtual milliseconds).
constexpr uint64_t TERMINAL_PACES = 10;

double seconds_of(VirtualTime t) {
    return to_seconds(t);
}

}  // namespace

Host::Host(Machine& machine, const HostOptions& options, HostDevices devices,
           const ReplayPlan& plan, std::string name)
    : machine_(machine),
      options_(options),
      name_(std::move(name)),
      devices_(devices),
      real_time_(machine.settings().real_time),
      gain_(options.gain_db),
      pacer_(machine.now(), host_ns(Clock::now())) {
    for (const KeyStroke& key : options_.typed_ahead) machine_.bios().type_ahead(key.bios_key());
    for (const TimedKey& timed : options_.timed_keys) {
        KeyStroke key = timed.key;
        Timer& press = machine_.add_timer([this, key] {
            --pending_key_events_;
            give_codes(press_codes(key));
        });
        Timer& release = machine_.add_timer([this, key] {
            --pending_key_events_;
            give_codes(release_codes(key));
        });
        press.arm_at(timed.at);
        release.arm_at(timed.at + KEY_HOLD);
        pending_key_events_ += 2;
        timers_.push_back(&press);
        timers_.push_back(&release);
    }
    // The screenshots are sorted by time, so their timers fire in index order.
    for (size_t i = 0; i < options_.screenshots.size(); ++i) {
        Timer& shot = machine_.add_timer([this, i] { take_screenshot(i); });
        shot.arm_at(options_.screenshots[i].at);
        timers_.push_back(&shot);
    }
    if (devices_.viewer) arm_plan(plan);
    if (devices_.stats && !fast_to_) devices_.stats->restart();
}

Host::~Host() {
    if (machine_.host() == this) machine_.set_host(nullptr);
    for (Timer* timer : timers_) machine_.remove_timer(*timer);
}

// ---- pictures ------------------------------------------------------------------------------

void Host::frame_scanned(Vga& vga, VirtualTime at) {
    // Copying a picture costs a pass over the screen; a headless run does it only for the
    // frame that a screenshot will show, or when it records a video.
    VirtualTime next_retrace = vga.next_retrace_start(at);
    bool for_screenshot = next_screenshot_ < options_.screenshots.size() &&
                          options_.screenshots[next_screenshot_].at < next_retrace;
    // On the way to a seek's target only the last picture before it will be shown.
    bool for_window = devices_.window && (!fast_to_ || *fast_to_ < next_retrace);
    // What a seek runs through is not recorded.
    VideoRecorder* video = fast_to_ ? nullptr : video_being_recorded();
    if (!for_window && !for_screenshot && !video) return;
    // A still screen (a menu, a caption) needs no new drawing and no new presenting.
    bool changed = latest_state_.update(machine_, vga) || !have_latest_;
    if (changed) {
        latest_ = vga.picture();
        latest_at_ = at;
        have_latest_ = true;
        latest_shown_ = false;
        if (devices_.stats && for_window && !fast_to_) devices_.stats->picture_made();
    }
    if (video) {
        if (changed)
            video->push_picture(latest_, at);
        else
            video->push_same_picture(at);
    }
    if (step_pending_ && !fast_to_) end_frame_step(at);
}

void Host::take_screenshot(size_t index) {
    next_screenshot_ = index + 1;
    const TimedScreenshot& shot = options_.screenshots[index];
    // Before the first retrace the monitor has shown no whole picture: take the screen as is.
    ScreenPicture early;
    if (!have_latest_) early = machine_.vga().picture();
    const ScreenPicture& picture = have_latest_ ? latest_ : early;
    std::string error;
    bool written =
        options_.screenshots_4_3
            ? write_png(scale_picture(picture, ASPECT_WIDTH, ASPECT_HEIGHT), shot.file, error)
            : write_png(picture, shot.file, error);
    if (written) {
        ++screenshots_taken_;
    } else {
        screenshot_errors_.push_back(error);
    }
}

std::vector<TimedScreenshot> Host::screenshots_missed() const {
    return std::vector<TimedScreenshot>(
        options_.screenshots.begin() +
            long(std::min(next_screenshot_, options_.screenshots.size())),
        options_.screenshots.end());
}

// ---- sound, text, files --------------------------------------------------------------------

void Host::audio_frames(const int16_t* left_right, size_t frames) {
    // What a seek runs through is not heard, nor recorded; a frame step is recorded only.
    if (fast_to_) return;
    // The machine has just counted these frames as done.
    uint64_t first = machine_.audio().frames_done() - frames;
    const int16_t* sound = gain_.apply(left_right, frames);
    if (devices_.audio && !step_pending_) devices_.audio->push(sound, frames, first);
    if (devices_.wav) devices_.wav->write(sound, frames);
    if (VideoRecorder* video = video_being_recorded()) video->push_audio(sound, frames, first);
    if (devices_.viewer) devices_.viewer->record(sound, frames);
}

void Host::console_text(const char* text, size_t length) {
    if (devices_.progress) devices_.progress->clear();
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

void Host::machine_note(const std::string& text) {
    if (options_.verbosity == Verbosity::QUIET) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), text.c_str());
}

// The clean-up list is what a stop signal that cannot wait still deletes.
void Host::file_created(const fs::path& path) {
    created_.insert(path);
    cleanup::add(path);
}

void Host::file_deleted(const fs::path& path) {
    created_.erase(path);
    cleanup::forget(path);
}

// Only the programs' files: a recording the host still writes on the side stays on the list
// for a forced end, and is finished or removed by its owner.
size_t Host::delete_files_left() {
    size_t deleted = 0;
    for (const fs::path& path : created_) {
        std::error_code ec;
        if (fs::remove(path, ec)) ++deleted;
        cleanup::forget(path);
    }
    created_.clear();
    return deleted;
}

void Host::keep_files_left() {
    for (const fs::path& path : created_) cleanup::forget(path);
    created_.clear();
}

// ---- input ---------------------------------------------------------------------------------

void Host::give_codes(const std::vector<uint8_t>& codes) {
    for (uint8_t code : codes) machine_.keyboard().host_scancode(code);
}

bool Host::until_pending(VirtualTime now) const {
    return options_.until && now < *options_.until;
}

void Host::check_stop() {
    if (int signal = StopSignals::pending()) throw HostStop{EXIT_SIGNAL_BASE + signal};
    if (options_.until && machine_.now() >= *options_.until) throw HostStop{EXIT_UNTIL, true};
    if (devices_.window && devices_.window->close_requested()) throw HostStop{EXIT_WINDOW_CLOSED};
}

void Host::take_terminal_keys() {
    if (!devices_.terminal) return;
    codes_.clear();
    devices_.terminal->read_codes(codes_);
    give_codes(codes_);
}

void Host::service_window(VirtualTime now, Clock::time_point host_now, bool force_pump) {
    HostWindow* window = devices_.window;
    if (!window) return;
    if (force_pump || host_now - last_pump_ >= PUMP_INTERVAL) {
        last_pump_ = host_now;
        codes_.clear();
        viewer_keys_.clear();
        window->pump(codes_, viewer_keys_, 0);
        take_window_codes(now, codes_);
        take_viewer_keys(now, viewer_keys_);
        if (devices_.viewer && devices_.viewer->controller.paused()) stand_still(now);
    }
    present(host_now, Present::WHEN_CHANGED);
}

void Host::present(Clock::time_point host_now, Present when) {
    HostWindow* window = devices_.window;
    if (!window || !have_latest_) return;
    static const std::string no_overlay;
    const std::string& overlay = devices_.viewer ? devices_.viewer->overlay(host_now) : no_overlay;
    // Every new picture goes to the window at once, with its time; the window decides what
    // its display's refresh shows.
    bool wanted = !latest_shown_ || overlay != overlay_shown_ || window->redraw_wanted();
    if (when == Present::ALWAYS || wanted) {
        window->present(latest_, latest_at_, overlay);
        latest_shown_ = true;
        overlay_shown_ = overlay;
    }
}

bool Host::wait_for_input(VirtualTime now, VirtualTime until) {
    check_stop();
    if (real_time_ || devices_.window) {
        service_window(now, Clock::now(), true);
        check_stop();
        return devices_.window != nullptr || pending_key_events_ > 0 || until_pending(now);
    }
    if (devices_.terminal) {
        // Someone may still type: wait for it, for about the time the machine would idle.
        int timeout_ms = int(std::clamp<VirtualTime>((until - now) / PS_PER_MS, 1, 100));
        if (devices_.terminal->wait_readable(timeout_ms)) take_terminal_keys();
        check_stop();
        return true;
    }
    // A run with an end time goes on to it: time passes, as it would on the PC.
    return pending_key_events_ > 0 || until_pending(now);
}

// ---- pacing --------------------------------------------------------------------------------

int64_t Host::host_ns(Clock::time_point host_now) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(host_now.time_since_epoch())
        .count();
}

void Host::keep_ahead_of(AudioDevice& audio, VirtualTime now) {
    // Enough queued: nothing to do until the device next takes sound. Until it plays, the
    // next push that finds enough queued starts it.
    for (;;) {
        uint64_t seen = audio.callbacks();
        if (audio.frames_queued() < audio.target_queue_frames() || !audio.playing()) return;
        audio.wait_for_callback(seen, 2 * audio.buffer_time() + LONGEST_SLEEP);
        service_window(now, Clock::now(), false);
        check_stop();
    }
}

void Host::pace(VirtualTime now) {
    check_stop();
    ++paces_;
    if (fast_to_) {
        // Headless on the way to a seek's target; a close of the window still ends it.
        if (devices_.window && paces_ % TERMINAL_PACES == 0) {
            Clock::time_point host_now = Clock::now();
            if (host_now - last_pump_ >= SEEK_PUMP_INTERVAL) {
                last_pump_ = host_now;
                codes_.clear();
                viewer_keys_.clear();
                devices_.window->pump(codes_, viewer_keys_, 0);
                check_stop();
            }
        }
        return;
    }
    if (!real_time_) {
        // A window without real time is a test's: it sees every pace.
        if (devices_.window) service_window(now, Clock::now(), true);
        if (paces_ % TERMINAL_PACES == 0) {
            take_terminal_keys();
            show_progress(now);
        }
        return;
    }
    Clock::time_point host_now = Clock::now();
    service_window(now, host_now, false);
    check_stop();
    if (devices_.audio) {
        keep_ahead_of(*devices_.audio, now);
        return;
    }
    for (int64_t sleep = Pacer::sleep_ps(pacer_.ahead_of_clock(now, host_ns(host_now)));
         sleep > 0; sleep = Pacer::sleep_ps(pacer_.ahead_of_clock(now, host_ns(host_now)))) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(sleep / 1000));
        host_now = Clock::now();
        service_window(now, host_now, false);
        check_stop();
    }
}

void Host::show_progress(VirtualTime now) {
    if (!devices_.progress) return;
    VideoRecorder* video = video_being_recorded();
    uint64_t frames = video ? video->frames_written() : machine_.vga().frames_scanned();
    devices_.progress->update(now, std::nullopt, frames);
}

VideoRecorder* Host::video_being_recorded() const {
    if (devices_.video && devices_.video->recording()) return devices_.video;
    return devices_.viewer ? devices_.viewer->video_being_recorded() : nullptr;
}

// ---- the run -------------------------------------------------------------------------------

namespace {

struct RunMeasure {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double cpu_start = cpu_seconds();

    static double cpu_seconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
};

void print_stats(const char* name, const RunMeasure& measure, const Machine& machine,
                 uint64_t pictures, const AudioDevice* audio) {
    VirtualTime virtual_time = machine.now();
    double host =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - measure.start).count();
    double cpu = RunMeasure::cpu_seconds() - measure.cpu_start;
    double virtual_seconds = seconds_of(virtual_time);
    std::fprintf(stderr,
                 "%s: %.3f virtual s in %.3f host s (%.2f virtual s per host s), host CPU %.3f s "
                 "(%.1f%%)",
                 name, virtual_seconds, host, host > 0 ? virtual_seconds / host : 0.0, cpu,
                 host > 0 ? 100.0 * cpu / host : 0.0);
    std::fprintf(stderr, ", %llu of its polls skipped, %llu pictures shown",
                 static_cast<unsigned long long>(machine.polls_skipped()),
                 static_cast<unsigned long long>(pictures));
    if (audio)
        std::fprintf(stderr, ", mean sound latency %.1f ms, %llu underruns",
                     audio->latency_seconds() * 1e3,
                     static_cast<unsigned long long>(audio->underruns()));
    std::fprintf(stderr, "\n");
}

// Completes the recording. A run stopped by a signal leaves a valid, shorter file, and says so.
bool finish_video(const char* name, VideoRecorder& video, const fs::path& file, int exit_code) {
    std::string error;
    if (!video.finish(error)) {
        std::fprintf(stderr, "%s: --video: %s; no video written\n", name, error.c_str());
        return false;
    }
    if (exit_code > EXIT_SIGNAL_BASE)
        std::fprintf(stderr,
                     "%s: --video: the run was stopped; %s holds its first %.3f s (%llu frames)\n",
                     name, file.c_str(), video.seconds_written(),
                     static_cast<unsigned long long>(video.frames_written()));
    return true;
}

// Samples the card's mix or the gain took beyond 16 bits.
void report_clipping(const char* name, double gain_db, const SoundGain& gain,
                     uint64_t clipped_by_mix) {
    uint64_t clipped = clipped_by_mix + gain.samples_clipped();
    if (clipped == 0) return;
    std::fprintf(stderr, "%s: %llu of %llu sound samples clipped (%.4f%%) at --gain %+.1f dB\n",
                 name, static_cast<unsigned long long>(clipped),
                 static_cast<unsigned long long>(gain.samples()),
                 gain.samples() ? 100.0 * double(clipped) / double(gain.samples()) : 0.0, gain_db);
}

}  // namespace

int run_session(const MachineSettings& settings, const HostOptions& options, HostDevices devices,
                const HostProgram& program, ReplayPlan plan) {
    const char* name = program.shown_name();
    const bool quiet = options.verbosity == Verbosity::QUIET;
    RunMeasure measure;
    for (;;) {
        Machine machine(settings);
        MachineScope scope(machine);
        Host host(machine, options, devices, plan, name);
        machine.set_host(&host);
        int code = 0;
        bool abandoned = true;
        bool seek_back = false;
        try {
            code = machine.run_program(program.name, options.command_tail, program.entry);
            machine.audio().render_to(machine.now());  // the last sound, up to the end
            abandoned = false;
        } catch (const HostSeek& seek) {
            plan = seek.plan;
            seek_back = true;
        } catch (const HostStop& stop) {
            code = stop.exit_code;
            if (stop.until) {
                machine.audio().render_to(machine.now());
                std::fflush(stdout);
                if (!quiet)
                    std::fprintf(stderr, "%s: --until: the run ended at %.3f s\n", name,
                                 seconds_of(machine.now()));
            }
        } catch (const InputExhausted&) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: the program waits for a key, and no more keys can come\n",
                         name);
            code = EXIT_INPUT_EXHAUSTED;
        } catch (const std::exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: internal error: %s\n", name, e.what());
            code = EXIT_INTERNAL_ERROR;
        }
        std::fflush(stdout);
        // A run stopped early still leaves a valid, shorter video.
        bool video_whole = true;
        if (!seek_back && options.video && devices.video) {
            if (devices.progress) devices.progress->clear();
            video_whole = finish_video(name, *devices.video, *options.video, code);
        }
        if (abandoned) {
            // What the programs would have cleaned up on their way out; a replay makes them
            // again.
            machine.dos().close_all_files();
            host.delete_files_left();
        } else {
            host.keep_files_left();
        }
        if (seek_back) continue;
        for (const std::string& line : host.screenshot_errors())
            std::fprintf(stderr, "%s: --screenshot: %s\n", name, line.c_str());
        for (const TimedScreenshot& shot : host.screenshots_missed())
            std::fprintf(stderr, "%s: --screenshot: %s not taken, the run ended at %.3f s\n", name,
                         shot.file.c_str(), seconds_of(machine.now()));
        if ((options.wav || options.video || devices.audio) && !quiet)
            report_clipping(name, options.gain_db, host.gain(), machine.audio().samples_clipped());
        if (options.stats) {
            print_stats(name, measure, machine, machine.vga().frames_scanned(), devices.audio);
            if (devices.stats) {
                devices.stats->finish();
                std::fprintf(stderr, "%s: %s\n", name,
                             devices.stats->report(devices.audio).c_str());
            }
        }
        // A run that was asked for pictures and did not make them all did not succeed.
        bool pictures_complete =
            host.screenshot_errors().empty() && host.screenshots_missed().empty();
        if ((!pictures_complete || !video_whole) && code == 0) code = EXIT_OUTPUT_INCOMPLETE;
        return code;
    }
}

namespace {

// The machine runs on a thread of its own while this one, which opened the window, presents
// and takes in the window's events until the machine's run is over.
template <typename Session>
int run_beside_window(Window& window, HostDevices devices, Session session) {
    Presenter presenter(window, devices.audio, devices.stats);
    devices.window = &presenter;
    int code = EXIT_INTERNAL_ERROR;
    std::exception_ptr failure;
    std::thread machine([&] {
        try {
            code = session(devices);
        } catch (...) {
            failure = std::current_exception();
        }
        presenter.finish();
    });
    presenter.run();
    machine.join();
    if (failure) std::rethrow_exception(failure);
    return code;
}

}  // namespace

int run_host(int argc, char** argv, const HostProgram& program) {
    const char* name = program.shown_name();
    OptionsResult parsed = parse_host_options(argc, argv);
    if (!parsed.options) {
        std::fprintf(stderr, "%s: %s\n", name, parsed.error.c_str());
        return EXIT_USAGE;
    }
    const HostOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(host_usage(name, program.summary ? program.summary : "").c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", name, program.version);
        return 0;
    }

    StopSignals stop_signals;
    WavWriter wav;
    std::string error;
    if (options.wav && !wav.open(*options.wav, error)) {
        std::fprintf(stderr, "%s: --wav: %s\n", name, error.c_str());
        return EXIT_USAGE;
    }
    VideoRecorder video;
    // A window that starts later (--start-at) records from there.
    if (options.video &&
        !video.start(*options.video, options.video_options, options.start_at.value_or(0), error)) {
        std::fprintf(stderr, "%s: --video: %s\n", name, error.c_str());
        return EXIT_USAGE;
    }
    std::unique_ptr<Window> window;
    std::unique_ptr<AudioDevice> audio;
    std::unique_ptr<Terminal> terminal;
    std::unique_ptr<ProgressLine> progress;
    if (options.headless) {
        terminal = Terminal::open_if_tty();
        if (options.verbosity != Verbosity::QUIET) progress = ProgressLine::open_if_terminal();
    } else {
        window = Window::open(name, options.scale, options.fullscreen, error, true);
        if (!window) {
            std::fprintf(stderr, "%s: no display to open a window on (%s); use --headless\n", name,
                         error.c_str());
            SDL_Quit();
            return EXIT_USAGE;
        }
        audio = AudioDevice::open(error);
        if (!audio && options.verbosity != Verbosity::QUIET)
            std::fprintf(stderr, "%s: no sound device (%s); playing silently\n", name,
                         error.c_str());
    }

    MachineSettings settings;
    settings.drive = options.drive;
    settings.real_time = !options.headless;
    settings.sb_dsp_version = options.sb_dsp_version;
    settings.skip_steady_polls = options.skip_steady_polls;
    std::unique_ptr<ViewerSession> viewer;
    ReplayPlan first;
    if (window) {
        viewer = std::make_unique<ViewerSession>(options.shot_dir);
        viewer->seek_started = std::chrono::steady_clock::now();  // --start-at is a seek
        first.fast_to = options.start_at;
        first.pause_at = options.pause_at;
    }
    RealTimeStats stats;
    HostDevices devices{window.get(),   audio.get(),
                        terminal.get(), options.wav ? &wav : nullptr,
                        viewer.get(),   options.video ? &video : nullptr,
                        progress.get(), window && options.stats ? &stats : nullptr};
    int code = window ? run_beside_window(*window, devices,
                                          [&](HostDevices with_window) {
                                              return run_session(settings, options, with_window,
                                                                 program, first);
                                          })
                      : run_session(settings, options, devices, program, first);
    if (progress) progress->clear();
    if (viewer) {
        std::string problem = viewer->finish_recording();
        if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", name, problem.c_str());
    }
    if (options.wav && !wav.finish(error)) {
        std::fprintf(stderr, "%s: --wav: %s\n", name, error.c_str());
        if (code == 0) code = EXIT_OUTPUT_INCOMPLETE;
    }
    terminal.reset();
    audio.reset();
    window.reset();
    if (!options.headless) SDL_Quit();
    return code;
}

}  // namespace pc
