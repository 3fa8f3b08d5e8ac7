// modtool play. Each file is played on a machine of its own, paced by the sound device as the
// window's runs are: the machine runs ahead until the device holds its target latency, then
// waits for the device's next callback. A seek is a replay, as in the window: a fresh machine
// runs headless to the new instant, and the sound goes on from there.
#include "tools/modtool/play.h"

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "common/player_contract.h"
#include "host/native/audio.h"
#include "host/native/terminal.h"
#include "mixer/loader.h"
#include "mixer/mix_player.h"
#include "mixer/player_state.h"
#include "platform/machine/machine.h"
#include "platform/program/run_on_pc.h"
#include "tools/modtool/mod_check.h"
#include "tools/modtool/render_gus.h"
#include "tools/modtool/render_mix.h"
#include "tools/modtool/song_end.h"
#include "tools/modtool/status_line.h"
#include "ultrasound/gus_entries.h"
#include "ultrasound/gus_player.h"

namespace modtool {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SEEK_SECONDS = 10;
// The status line is redrawn this often, and the keys are looked at in between.
constexpr auto STATUS_INTERVAL = std::chrono::milliseconds(100);
constexpr auto KEY_INTERVAL = std::chrono::milliseconds(20);
// After the song's end, the sound still queued is given this long to leave the speaker.
constexpr auto DRAIN_LONGEST = std::chrono::milliseconds(1500);
// Paces of 2 ms: few enough wake-ups to cost little, short enough for the keys.
constexpr pc::VirtualTime PLAY_PACE_INTERVAL = 2 * pc::PS_PER_MS;

// The resources of the card on the playing machine (as the render uses them).
constexpr uint16_t SB_PORT = 0x220;
constexpr uint8_t SB_IRQ = 5;
constexpr uint8_t SB_DMA = 1;

// Make codes the terminal hands over (it gives the arrows their keypad codes).
constexpr uint8_t SCAN_SPACE = 0x39;
constexpr uint8_t SCAN_N = 0x31;
constexpr uint8_t SCAN_Q = 0x10;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;

enum class Key { NONE, PAUSE, BACK, FORWARD, NEXT, QUIT };

struct Track {
    std::string file;
    std::vector<uint8_t> bytes;
    std::string title;
    double total_seconds = 0;
};

// How a run of one machine ended.
struct RunEnd {
    enum What { SONG_DONE, SEEK, NEXT, QUIT, STOPPED, FAILED } what = SONG_DONE;
    double seek_to = 0;  // seconds into the song
    std::string problem;
};

// The machine's sound: dropped on the way to a seek's instant, then into the device; the
// machine waits whenever the device holds enough.
class PlaySink : public pc::HostLink {
  public:
    PlaySink(pc::Machine& machine, pc::AudioDevice& audio) : machine_(machine), audio_(audio) {}

    // Sound before `t` is not heard (the replay of a seek).
    void sound_from(pc::VirtualTime t) { sound_from_ = t; }

    void audio_frames(const int16_t* left_right, size_t frames) override {
        const uint64_t first = machine_frames_;
        machine_frames_ += frames;
        if (machine_.now() < sound_from_) return;
        audio_.push(left_right, frames, first);
    }

    void pace(pc::VirtualTime now) override {
        if (now < sound_from_) return;
        for (;;) {
            const uint64_t seen = audio_.callbacks();
            if (audio_.frames_queued() < audio_.target_queue_frames() || !audio_.playing()) return;
            audio_.wait_for_callback(seen, 2 * audio_.buffer_time() + std::chrono::milliseconds(10));
            if (pc::StopSignals::pending()) return;
        }
    }

    pc::VirtualTime pace_interval() const override { return PLAY_PACE_INTERVAL; }

  private:
    pc::Machine& machine_;
    pc::AudioDevice& audio_;
    pc::VirtualTime sound_from_ = 0;
    uint64_t machine_frames_ = 0;
};

// The terminal's side: keys in, the status line out. Without a terminal there is neither.
class Screen {
  public:
    Screen(std::ostream& err, bool line_wanted)
        : err_(err),
          terminal_(pc::Terminal::open_if_tty()),
          line_(line_wanted && isatty(STDERR_FILENO)) {}
    ~Screen() { end_line(); }

    Key key() {
        if (!terminal_) return Key::NONE;
        codes_.clear();
        terminal_->read_codes(codes_);
        Key k = Key::NONE;
        for (const uint8_t c : codes_) {
            // Break codes (bit 7) and the E0 before an extended key say nothing more.
            if (c == SCAN_LEFT) k = Key::BACK;
            if (c == SCAN_RIGHT) k = Key::FORWARD;
            if (c == SCAN_SPACE) k = Key::PAUSE;
            if (c == SCAN_N) k = Key::NEXT;
            if (c == SCAN_Q) k = Key::QUIT;
            if (k != Key::NONE) return k;
        }
        return k;
    }

    bool wait_for_key(int timeout_ms) {
        if (!terminal_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
            return false;
        }
        return terminal_->wait_readable(timeout_ms);
    }

    void show(const PlayStatus& s) {
        if (!line_) return;
        err_ << "\r" << status_line(s, width()) << "\x1b[K" << std::flush;
        shown_ = true;
    }

    // Ends the line so that whatever comes next starts on a line of its own.
    void end_line() {
        if (shown_) err_ << "\n" << std::flush;
        shown_ = false;
    }

  private:
    size_t width() const {
        struct winsize size {};
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col - 1;
        return 79;
    }

    std::ostream& err_;
    std::unique_ptr<pc::Terminal> terminal_;
    bool line_;
    bool shown_ = false;
    std::vector<uint8_t> codes_;
};

// The figures of the first sound and the cost, for --verbose.
struct Figures {
    Clock::time_point started = Clock::now();
    std::optional<double> first_sound_ms;
};

// One player on one card, as the play loop sees it.
class Player {
  public:
    virtual ~Player() = default;
    virtual void configure(pc::MachineSettings& settings) const = 0;
    // player_init, player_load and player_start; false with a reason.
    virtual bool start(const char* dos_name, std::string& problem) = 0;
    virtual void stop() = 0;
    virtual bool ended() const = 0;
    // When the song has come round: the seconds it still sounds.
    virtual std::optional<double> come_round() = 0;
    virtual void status(const Track& track, PlayStatus& s) const = 0;
};

class MixingPlayer : public Player {
  public:
    explicit MixingPlayer(const PlayOptions& o) : o_(o) {}
    void configure(pc::MachineSettings& settings) const override {
        settings.sb_dsp_version = o_.dsp_version;
        settings.sb_port = SB_PORT;
        settings.sb_irq = SB_IRQ;
        settings.sb_dma = SB_DMA;
        settings.gus_port = 0;
    }
    bool start(const char* dos_name, std::string& problem) override {
        mixer::mix_player = mixer::MixPlayer{};
        mixer::mix_playback = mixer::Playback{};
        launcher::SoundConfig config;
        config.port_base = SB_PORT;
        config.irq_number = SB_IRQ;
        config.dma_channel = SB_DMA;
        config.mix_rate = o_.mix_rate;
        config.card_type =
            o_.card == Card::SB ? launcher::CARD_SB_MONO : launcher::CARD_SB_PRO_STEREO;
        mixer::player_init(launcher::PLAYER_INIT_GUARD, &config);
        if (!mixer::player_load(dos_name)) {
            problem = mixer::load_failure_text(mixer::mix_playback.module);
            mixer::player_release();
            return false;
        }
        if (!mixer::player_start()) {
            problem = "the Sound Blaster did not answer its reset";
            mixer::player_release();
            return false;
        }
        watch_.emplace(mixer::mix_playback);
        return true;
    }
    void stop() override {
        mixer::player_stop();
        mixer::player_release();
    }
    bool ended() const override { return mixer::mix_playback.player_state == mixer::PLAYER_ENDED; }
    std::optional<double> come_round() override {
        std::optional<double> rest = watch_->come_round();
        if (!rest) return rest;
        // The card is mix_lead behind the mixer.
        const mixer::MixPlayer& m = mixer::mix_player;
        return *rest + double(m.geometry.mix_lead) / (double(m.mix_rate) * (m.stereo + 1));
    }
    void status(const Track& track, PlayStatus& s) const override {
        const mixer::Playback& p = mixer::mix_playback;
        s.order_position = p.song.song_position;
        s.song_length = p.module.song_length;
        s.pattern = track.bytes[module::ORDER_LIST_OFFSET + (s.order_position & 127)];
        s.row = p.song.row;
        s.speed = p.song.speed;
        s.bpm = p.tempo_bpm;
        s.levels.clear();
        for (uint8_t c = 0; c < p.module.channel_count; ++c)
            s.levels.push_back(p.voices[c].data ? p.channels[c].output_volume : 0);
    }

  private:
    const PlayOptions& o_;
    std::optional<MixSongEndWatch> watch_;
};

class UltraSoundPlayer : public Player {
  public:
    void configure(pc::MachineSettings& settings) const override {
        settings.sb_dsp_version = 0;
        settings.gus_port = ultrasound::RENDER_CARD_PORT;
    }
    bool start(const char* dos_name, std::string& problem) override {
        using namespace ultrasound;
        init_gus_player_on_render_card();
        if (!player_load(dos_name)) {
            problem = gus_load_failure_text(gus_player);
            player_release();
            return false;
        }
        player_start();
        watch_.emplace(gus_player.song);
        return true;
    }
    void stop() override {
        ultrasound::player_stop();
        ultrasound::player_release();
    }
    bool ended() const override { return ultrasound::gus_player.song.song_end != 0; }
    std::optional<double> come_round() override {
        if (!watch_->come_round()) return std::nullopt;
        return 0.0;
    }
    void status(const Track&, PlayStatus& s) const override {
        const ultrasound::GusPlayer& p = ultrasound::gus_player;
        s.order_position = uint8_t(p.song.order_position - 1);
        s.song_length = p.song.song_length;
        s.pattern = p.patterns.order_list[s.order_position & 127];
        s.row = uint8_t(p.song.row);
        s.speed = uint8_t(p.song.speed);
        s.bpm = p.song.tempo_bpm;
        s.levels.clear();
        for (uint16_t c = 0; c < p.song.channel_count && c < module::MAX_CHANNELS; ++c) {
            const ultrasound::GusChannel& ch = p.channels[c];
            s.levels.push_back(ch.frequency != 0 && ch.sample != 0 ? uint8_t(ch.volume) : 0);
        }
    }

  private:
    std::optional<GusSongEndWatch> watch_;
};

std::unique_ptr<Player> player_for(const PlayOptions& o) {
    if (o.card == Card::GUS) return std::make_unique<UltraSoundPlayer>();
    return std::make_unique<MixingPlayer>(o);
}

// Plays `track` from `start_at` seconds into the song on a fresh machine, until the song has
// come round (or for ever with --loop), a key ends it or a stop signal comes.
RunEnd play_run(const Track& track, const PlayOptions& o, double start_at, pc::AudioDevice& audio,
                Screen& screen, Figures& figures) {
    RunEnd end;
    mixer::StagedDrive drive(track.file);
    if (drive.directory().empty()) {
        end.what = RunEnd::FAILED;
        end.problem = "cannot stage a copy for the virtual PC";
        return end;
    }
    std::unique_ptr<Player> player = player_for(o);
    pc::MachineSettings settings;
    settings.drive = drive.directory();
    settings.real_time = true;
    player->configure(settings);
    pc::Machine machine(settings);
    pc::MachineScope scope(machine);
    PlaySink sink(machine, audio);
    machine.set_host(&sink);

    // The machine's start and the player's (card reset, the first ticks) run headless: what
    // the card plays before the song is silence nobody needs to wait for.
    sink.sound_from(std::numeric_limits<pc::VirtualTime>::max());
    pc::run_as_program(machine, [&]() -> int {
        if (!player->start(mixer::StagedDrive::MODULE_NAME, end.problem)) {
            end.what = RunEnd::FAILED;
            return 0;
        }
        const pc::VirtualTime started = machine.now();
        const pc::VirtualTime from = started + pc::from_seconds(start_at);
        sink.sound_from(from);
        std::optional<pc::VirtualTime> song_end;
        PlayStatus status;
        status.title = track.title;
        status.total_seconds = track.total_seconds;
        Clock::time_point next_status = Clock::now(), next_key = Clock::now();
        auto elapsed = [&]() {
            const std::optional<pc::VirtualTime> heard = audio.heard_at(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                    .count());
            const pc::VirtualTime at = heard && *heard >= from ? *heard : from;
            return pc::to_seconds(std::min(at, machine.now()) - started);
        };
        for (;;) {
            if (pc::StopSignals::pending()) {
                end.what = RunEnd::STOPPED;
                break;
            }
            if (song_end && machine.now() >= *song_end) break;
            machine.idle_until_interrupt(song_end.value_or(machine.now() + pc::PS_PER_SECOND));
            if (machine.now() < from) continue;
            if (!figures.first_sound_ms && audio.frames_played() > 0)
                figures.first_sound_ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - figures.started)
                        .count();
            if (!song_end) {
                if (o.loop) {
                    // A song that ends (rather than wraps) starts again.
                    if (player->ended()) {
                        end.what = RunEnd::SEEK;
                        end.seek_to = 0;
                        break;
                    }
                } else if (const std::optional<double> rest = player->come_round()) {
                    song_end = machine.now() + pc::from_seconds(*rest);
                }
            }
            const Clock::time_point now = Clock::now();
            if (now >= next_key) {
                next_key = now + KEY_INTERVAL;
                const Key k = screen.key();
                if (k == Key::PAUSE) {
                    audio.hold();
                    status.paused = true;
                    screen.show(status);
                    Key next = Key::NONE;
                    while (next == Key::NONE && !pc::StopSignals::pending()) {
                        screen.wait_for_key(100);
                        next = screen.key();
                    }
                    status.paused = false;
                    audio.release();
                    if (next != Key::PAUSE && next != Key::NONE) {
                        // Keys other than space work while paused too.
                        if (next == Key::QUIT) end.what = RunEnd::QUIT;
                        if (next == Key::NEXT) end.what = RunEnd::NEXT;
                        if (next == Key::BACK || next == Key::FORWARD) {
                            end.what = RunEnd::SEEK;
                            end.seek_to = std::max(
                                0.0, elapsed() + (next == Key::BACK ? -SEEK_SECONDS : SEEK_SECONDS));
                        }
                        break;
                    }
                } else if (k == Key::QUIT || k == Key::NEXT) {
                    end.what = k == Key::QUIT ? RunEnd::QUIT : RunEnd::NEXT;
                    break;
                } else if (k == Key::BACK || k == Key::FORWARD) {
                    end.what = RunEnd::SEEK;
                    end.seek_to =
                        std::max(0.0, elapsed() + (k == Key::BACK ? -SEEK_SECONDS : SEEK_SECONDS));
                    break;
                }
            }
            if (now >= next_status) {
                next_status = now + STATUS_INTERVAL;
                player->status(track, status);
                status.elapsed_seconds = elapsed();
                screen.show(status);
            }
        }
        player->stop();
        return 0;
    });
    machine.set_host(nullptr);
    if (end.what == RunEnd::SONG_DONE) {
        // Let what is queued leave the speaker before the next file or the end.
        const Clock::time_point limit = Clock::now() + DRAIN_LONGEST;
        while (audio.frames_queued() > 0 && audio.playing() && Clock::now() < limit &&
               !pc::StopSignals::pending())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (end.what == RunEnd::SEEK) {
        // A seek forward beyond the song's end is its end.
        if (!o.loop && end.seek_to >= track.total_seconds && track.total_seconds > 0)
            end.what = RunEnd::SONG_DONE;
        audio.drop_queued();
    } else {
        audio.drop_queued();
    }
    return end;
}

double cpu_seconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int modtool_play(const PlayOptions& o, std::ostream& out, std::ostream& err) {
    Figures figures;
    const double cpu_at_start = cpu_seconds();
    // Every file is looked at before anything plays: a wrong name is told at once.
    std::vector<Track> tracks;
    int status = EXIT_DONE;
    for (const std::string& file : o.files) {
        Track t;
        t.file = file;
        if (std::string problem = module_file_problem(file, t.bytes); !problem.empty()) {
            err << "modtool play: " << problem << "\n";
            status = EXIT_FILE;
            continue;
        }
        t.title = module_title(t.bytes);
        tracks.push_back(std::move(t));
    }
    if (tracks.empty()) return status;
    {
        std::ostringstream ignored;  // a module that does not load says so when it is played
        tracks[0].total_seconds = song_seconds(tracks[0].file, o.card, ignored).value_or(0);
    }

    pc::StopSignals stop_signals("modtool play");
    std::string error;
    std::unique_ptr<pc::AudioDevice> audio = pc::AudioDevice::open(error);
    if (!audio) {
        err << "modtool play: no sound device: " << error << "\n";
        return EXIT_NO_AUDIO;
    }
    if (o.verbosity == Verbosity::VERBOSE)
        err << "modtool play: sound device buffer " << audio->device_buffer_frames()
            << " frames, device latency " << int(audio->device_latency_seconds() * 1000 + 0.5)
            << " ms, target queue " << audio->target_queue_frames() << " frames\n";

    Screen screen(err, o.verbosity != Verbosity::QUIET);
    const Clock::time_point play_started = Clock::now();
    bool quit = false;
    for (size_t i = 0; i < tracks.size() && !quit; ++i) {
        Track& t = tracks[i];
        double start_at = 0;
        for (;;) {
            const RunEnd end = play_run(t, o, start_at, *audio, screen, figures);
            if (end.what == RunEnd::FAILED) {
                screen.end_line();
                err << "modtool play: " << t.file << ": " << end.problem << "\n";
                status = EXIT_FILE;
                break;
            }
            if (end.what == RunEnd::STOPPED) {
                status = EXIT_STOPPED;
                quit = true;
                break;
            }
            if (end.what == RunEnd::QUIT) quit = true;
            if (end.what != RunEnd::SEEK) break;
            start_at = end.seek_to;
        }
        // The total is looked up once the first file sounds, so that it costs no waiting.
        if (i + 1 < tracks.size() && tracks[i + 1].total_seconds == 0) {
            std::ostringstream ignored;
            tracks[i + 1].total_seconds =
                song_seconds(tracks[i + 1].file, o.card, ignored).value_or(0);
        }
        screen.end_line();
    }
    if (o.verbosity == Verbosity::VERBOSE) {
        const double wall = std::chrono::duration<double>(Clock::now() - play_started).count();
        const double cpu = cpu_seconds() - cpu_at_start;
        if (figures.first_sound_ms)
            err << "modtool play: first sound " << int(*figures.first_sound_ms + 0.5)
                << " ms after the start\n";
        err << "modtool play: " << cpu << " s of CPU in " << wall << " s ("
            << (wall > 0 ? 100 * cpu / wall : 0) << " % of a core)\n";
    }
    (void)out;
    return status;
}

}  // namespace modtool
