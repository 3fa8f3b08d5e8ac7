/*
 * Takes a program from its command line to an exit status. run_host parses the options, settles
 * the drive, opens the outputs and devices, and hands raw pointers to them to run_session, which
 * builds a machine and runs the program, once more for each seek back. With a window,
 * run_beside_window puts that session on a second thread and keeps the calling thread for the
 * window. The devices belong to run_host and outlive the session, so their final steps and their
 * release come after it returns. An exit status that is already nonzero is kept when an output
 * fails later.
 */
#include "host/native/run_host.h"

#include <SDL.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

#include "host/core/cleanup.h"
#include "host/core/progress_line.h"
#include "host/core/sound/wav.h"
#include "host/native/audio.h"
#include "host/native/drive_lock.h"
#include "host/native/host_module.h"
#include "host/native/private_drive.h"
#include "host/native/window/presenter.h"
#include "host/native/window/realtime_stats.h"
#include "host/native/run_report.h"
#include "host/native/video/recording_plan.h"
#include "host/native/terminal.h"
#include "host/native/video/video_recorder.h"
#include "host/native/viewer_session.h"
#include "host/native/window/window.h"
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"

namespace pc {

namespace fs = std::filesystem;

int run_session(const MachineSettings& settings, const HostOptions& options, HostDevices devices,
                const HostProgram& program, ReplayPlan plan) {
    const char* name = program.shown_name();
    const bool quiet = options.verbosity == Verbosity::QUIET;
    // Outside the loop, so the host time and CPU in --stats include the rounds before a seek back,
    // while the virtual time is that of the last machine.
    RunMeasure measure;
    for (;;) {
        Machine machine(settings);
        MachineScope scope(machine);
        // Declared after the machine it refers to, so it is destroyed first, also when a seek back
        // starts the next round.
        Host host(machine, options, devices, plan, name);
        machine.set_host(&host);
        int code = 0;
        // True until the program has returned and its last sound is rendered, so a seek, a stop,
        // exhausted keys and an internal error all leave it set and lead to the deletion below.
        bool abandoned = true;
        bool seek_back = false;
        try {
            code = machine.run_program(program.name, options.command_tail, program.entry);
            machine.audio().render_to(machine.now());  // the last sound, up to the end
            abandoned = false;
            host.show_last_note();
        } catch (const HostSeek& seek) {
            // The next round starts from the plan the seek carries; the plan passed in by the
            // caller serves the first round.
            plan = seek.plan;
            seek_back = true;
        } catch (const HostStop& stop) {
            code = stop.exit_code;
            if (stop.until) {
                machine.audio().render_to(machine.now());
                std::fflush(stdout);
                // The end of a clip needs no word.
                if (!quiet && options.until && machine.now() >= *options.until)
                    std::fprintf(stderr, "%s: --until: the run ended at %.3f s\n", name,
                                 to_seconds(machine.now()));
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
        // Flushed before the messages below, so that the program's buffered text does not come out
        // after them on a shared terminal.
        std::fflush(stdout);
        // A run stopped early still leaves a valid, shorter video.
        bool video_whole = true;
        // Skipped on a seek back: the recorder belongs to the caller and goes on into the next
        // round, so the last round alone completes it.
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
                         shot.file.c_str(), to_seconds(machine.now()));
        // Clipping matters where the sound went somewhere: a file, a video or a sound device.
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
        // Replaces success alone. A program that ended with 3 and missed a screenshot still gives
        // 3; one that ended with 0 gives EXIT_OUTPUT_INCOMPLETE, and the check of machine failures
        // below then leaves that as it is.
        if ((!pictures_complete || !video_whole) && code == 0) code = EXIT_OUTPUT_INCOMPLETE;
        // The programs may have gone on without what failed them; the run still did not
        // do what it was asked.
        if (code == 0 && !machine.failures().empty())
            code = exit_status_for(machine.failures().front());
        return code;
    }
}

namespace {

// The machine runs on a thread of its own while this one, which opened the window, presents
// and takes in the window's events until the machine's run is over.
template <typename Session>
int run_beside_window(Window& window, HostDevices devices, Session session) {
    Presenter presenter(window, devices.audio, devices.stats);
    // devices is this function's own copy, so the session sees the presenter in place of the
    // window while the caller's copy is unchanged.
    devices.window = &presenter;
    // code and failure are written on the machine thread and read here after join, which orders
    // the two; they need no lock.
    int code = EXIT_INTERNAL_ERROR;
    std::exception_ptr failure;
    std::thread machine([&] {
        try {
            code = session(devices);
        } catch (...) {
            // An exception that left the thread's function would end the process through
            // std::terminate, so it is carried over and thrown again on the calling thread.
            failure = std::current_exception();
        }
        // Reached after a throw as well, since the presenter has to learn in both cases that the
        // machine is done.
        presenter.finish();
    });
    presenter.run();
    machine.join();
    if (failure) std::rethrow_exception(failure);
    return code;
}

}  // namespace

// Far longer than any display takes to open a window, even over a slow network.
constexpr std::chrono::milliseconds WINDOW_START_LIMIT{10'000};

int run_host(int argc, char** argv, const HostProgram& program) {
    const char* name = program.shown_name();
    OptionsResult parsed = parse_host_options(argc, argv);
    if (!parsed.options) {
        std::fprintf(stderr, "%s: %s\n", name, parsed.error.c_str());
        return EXIT_USAGE;
    }
    HostOptions options = *parsed.options;  // a survey may choose the gain
    if (options.help) {
        std::fputs(host_usage(name, program.summary ? program.summary : "").c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", name, program.version);
        return 0;
    }

    // Set up before the private drive is made, so a stop signal finds the handlers in place when
    // there is a folder to remove. Being declared earlier, it is also destroyed after the drive.
    StopSignals stop_signals(name);
    std::string error;
    // Without --drive the run gets a drive of its own, holding the installed program file.
    std::unique_ptr<PrivateDrive> private_drive;
    if (options.drive.empty()) {
        fs::path program_file = program.program_file ? host_file(program.program_file) : "";
        bool out_of_space = false;
        private_drive = PrivateDrive::make(program_file, error, &out_of_space);
        if (!private_drive) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            if (out_of_space) return EXIT_DRIVE_FULL;
            // A broken install, or no temporary directory that takes a new folder.
            std::error_code ec;
            // PrivateDrive::make returns a text and the space flag, so the file is looked for
            // again here to choose the status: a named file that is not there gives
            // EXIT_PROGRAM_MISSING, other failures EXIT_USAGE.
            bool missing = !program_file.empty() && !fs::is_regular_file(program_file, ec);
            return missing ? EXIT_PROGRAM_MISSING : EXIT_USAGE;
        }
        if (options.verbosity == Verbosity::VERBOSE)
            std::fprintf(stderr, "%s: the run's drive is %s%s%s\n", name,
                         private_drive->path().c_str(), program.program_file ? ", with " : "",
                         program_file.c_str());
    }
    fs::path drive = private_drive ? private_drive->path() : options.drive;
    // Declared after private_drive, so that on every return the lock goes before the folder is
    // removed.
    DriveLock drive_lock;
    if (!drive_lock.take(drive, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return EXIT_DRIVE_IN_USE;
    }
    MachineSettings settings = machine_settings(options);
    // options.drive is empty in this case, so the settings made from the options do not know the
    // folder yet.
    if (private_drive) settings.drive = private_drive->path();
    int refused = 0;
    // Comes before the output files are opened, so a refused run does not touch them. Without a
    // plan, `refused` is the exit status.
    std::optional<RecordingPlan> plan = prepare_recording(settings, options, program, refused);
    if (!plan) return refused;
    WavWriter wav;
    if (options.wav && !wav.open(*options.wav, error)) {
        std::fprintf(stderr, "%s: --wav: %s\n", name, error.c_str());
        return EXIT_USAGE;
    }
    VideoRecorder video;
    if (options.video && !video.start(*options.video, plan->video, error)) {
        std::fprintf(stderr, "%s: --video: %s\n", name, error.c_str());
        return EXIT_USAGE;
    }
    std::unique_ptr<Window> window;
    std::unique_ptr<AudioDevice> audio;
    std::unique_ptr<Terminal> terminal;
    std::unique_ptr<ProgressLine> progress;
    // A headless run may use the terminal and a progress line; a windowed one leaves both null.
    // Each may also stay null here, as when stdin is not a terminal or the run is quiet.
    if (options.headless) {
        terminal = Terminal::open_if_tty();
        if (options.verbosity != Verbosity::QUIET) progress = ProgressLine::open_if_terminal();
        if (progress && plan->end) progress->expect_end(*plan->end);
    } else {
        {
            // A display server that takes the connection and never answers would hold the
            // run here for ever, deaf to Ctrl-C.
            WaitLimit limit(WINDOW_START_LIMIT,
                            std::string(name) + ": the display did not answer within " +
                                std::to_string(WINDOW_START_LIMIT.count() / 1000) +
                                " s; use --headless",
                            EXIT_USAGE);
            // The inner block ends the limit as soon as this returns, with a window or without.
            // The limit's destructor stops its watcher thread and makes a first Ctrl-C a request
            // again instead of an immediate end.
            window = Window::open(name, options.scale, options.fullscreen, error, true);
        }
        if (!window) {
            std::fprintf(stderr, "%s: no display to open a window on (%s); use --headless\n", name,
                         error.c_str());
            SDL_Quit();
            return EXIT_USAGE;
        }
        // Not fatal, unlike a missing window: audio stays null and the run goes on without sound.
        audio = AudioDevice::open(error);
        if (!audio && options.verbosity != Verbosity::QUIET)
            std::fprintf(stderr, "%s: no sound device (%s); playing silently\n", name,
                         error.c_str());
    }

    std::unique_ptr<ViewerSession> viewer;
    ReplayPlan first;
    if (window) {
        viewer = std::make_unique<ViewerSession>(options.shot_dir);
        viewer->video_tags = plan->video.tags;
        viewer->seek_started = std::chrono::steady_clock::now();  // --start-at is a seek
        if (program.hint_trigger && program.hint && options.typed_ahead.empty())
            viewer->set_hint(program.hint_trigger, program.hint);
        first.fast_to = options.start_at;
        first.pause_at = options.pause_at;
    }
    RealTimeStats stats;
    // Plain pointers without ownership; null means that the run has no such device or was not
    // asked for that output.
    HostDevices devices{window.get(),   audio.get(),
                        terminal.get(), options.wav ? &wav : nullptr,
                        viewer.get(),   options.video ? &video : nullptr,
                        progress.get(), window && options.stats ? &stats : nullptr};
    // The lambda captures by reference, which holds because run_beside_window joins the machine
    // thread before it returns. It must pass on with_window, not devices, or the session would
    // bypass the presenter.
    int code = window ? run_beside_window(*window, devices,
                                          [&](HostDevices with_window) {
                                              return run_session(settings, options, with_window,
                                                                 program, first);
                                          })
                      : run_session(settings, options, devices, program, first);
    if (progress) {
        progress->clear();
        std::error_code ec;
        // No summary where no file exists, as after a recording that could not be completed. The
        // error_code overloads keep a file system error from throwing here.
        if (options.video && fs::exists(*options.video, ec))
            std::fprintf(stderr, "%s: %s\n", name,
                         recording_summary(*options.video, video.seconds_written(),
                                           video.frames_written(), fs::file_size(*options.video, ec))
                             .c_str());
    }
    if (viewer) {
        std::string problem = viewer->finish_recording();
        if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", name, problem.c_str());
    }
    // Finished here and not in run_session, because one writer serves all rounds of a session with
    // seeks.
    if (options.wav && !wav.finish(error)) {
        std::fprintf(stderr, "%s: --wav: %s\n", name, error.c_str());
        if (code == 0) code = EXIT_OUTPUT_INCOMPLETE;
    }
    // Released by hand before SDL_Quit: left to the end of the function, the sound device and the
    // window would be closed after SDL had shut down.
    terminal.reset();
    audio.reset();
    window.reset();
    if (!options.headless) SDL_Quit();
    return code;
}

}  // namespace pc
