#include "host/native/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/core/cleanup.h"
#include "host/core/keymap.h"

namespace pc {

namespace {

constexpr std::array<int, 3> STOP_SIGNALS = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 5> FATAL_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

volatile std::sig_atomic_t stop_signal = 0;
struct sigaction previous_stop[STOP_SIGNALS.size()];

// What the terminal was before raw mode and what raw mode is, for the handlers too.
struct termios saved_mode;
struct termios raw_mode;
volatile std::sig_atomic_t raw_mode_on = 0;
struct sigaction previous_fatal[FATAL_SIGNALS.size()];
bool exit_hook_installed = false;
struct sigaction previous_stop_job, previous_continue;

// Safe inside a signal handler: tcsetattr is async-signal-safe.
void restore_terminal() {
    if (raw_mode_on) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
        raw_mode_on = 0;
    }
}

// The first signal asks; the next ones end the process at once (`timeout` signals the child
// and then its whole group, so two come close together), but never without the clean-up.
void on_stop_signal(int signal) {
    if (stop_signal) {
        cleanup::delete_all_from_signal();
        restore_terminal();
        static const char message[] = "\nstopped\n";
        ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
        _exit(128 + signal);
    }
    stop_signal = signal;
}

void on_fatal_signal(int signal) {
    restore_terminal();
    for (size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        if (FATAL_SIGNALS[i] == signal) sigaction(signal, &previous_fatal[i], nullptr);
    // The previous handler (or the default action) takes it from here: a fault repeats when
    // the instruction runs again, and abort() raises again by itself.
    raise(signal);
}

// Ctrl-Z: the shell gets its terminal back as it was while we are stopped...
void on_job_stop(int) {
    int saved_errno = errno;
    if (raw_mode_on) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    errno = saved_errno;
}

// ...and raw mode comes back when the job goes on.
void on_job_continue(int) {
    int saved_errno = errno;
    struct sigaction action {};
    action.sa_handler = on_job_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    if (raw_mode_on) tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
    errno = saved_errno;
}

}  // namespace

StopSignals::StopSignals() {
    stop_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < STOP_SIGNALS.size(); ++i)
        sigaction(STOP_SIGNALS[i], &action, &previous_stop[i]);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < STOP_SIGNALS.size(); ++i)
        sigaction(STOP_SIGNALS[i], &previous_stop[i], nullptr);
    stop_signal = 0;
}

int StopSignals::pending() {
    return stop_signal;
}

std::unique_ptr<Terminal> Terminal::open_if_tty() {
    if (!isatty(STDIN_FILENO) || raw_mode_on) return nullptr;
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return nullptr;
    raw_mode = saved_mode;
    struct termios& raw = raw_mode;
    // Keys one by one and unechoed; ISIG stays so that Ctrl-C still raises SIGINT, and
    // output processing stays so that the programs' text looks as it did.
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= tcflag_t(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (!exit_hook_installed) {
        std::atexit(restore_terminal);
        exit_hook_installed = true;
    }
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        sigaction(FATAL_SIGNALS[i], &action, &previous_fatal[i]);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        for (size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
            sigaction(FATAL_SIGNALS[i], &previous_fatal[i], nullptr);
        return nullptr;
    }
    raw_mode_on = 1;
    action.sa_handler = on_job_stop;
    sigaction(SIGTSTP, &action, &previous_stop_job);
    action.sa_handler = on_job_continue;
    sigaction(SIGCONT, &action, &previous_continue);
    return std::unique_ptr<Terminal>(new Terminal());
}

Terminal::~Terminal() {
    sigaction(SIGTSTP, &previous_stop_job, nullptr);
    sigaction(SIGCONT, &previous_continue, nullptr);
    restore_terminal();
    for (size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        sigaction(FATAL_SIGNALS[i], &previous_fatal[i], nullptr);
}

void Terminal::read_codes(std::vector<uint8_t>& codes) {
    std::array<char, 64> bytes;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
        if (n <= 0) return;
        terminal_codes(bytes.data(), size_t(n), codes);
        if (size_t(n) < bytes.size()) return;
    }
}

bool Terminal::wait_readable(int timeout_ms) {
    struct pollfd fd {
        STDIN_FILENO, POLLIN, 0
    };
    return poll(&fd, 1, timeout_ms) > 0 && (fd.revents & POLLIN);
}

}  // namespace pc
