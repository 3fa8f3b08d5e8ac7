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

// The host's name for the lines the handlers write.
char host_name[64] = "host";
volatile std::sig_atomic_t stop_at_once = 0;

// Line building without allocation, for the handlers.
struct SignalLine {
    char text[1024];
    size_t length = 0;
    void add(const char* part) {
        while (*part && length + 1 < sizeof text) text[length++] = *part++;
    }
    void add_number(int value) {
        char digits[12];
        size_t n = 0;
        unsigned rest = unsigned(value < 0 ? -value : value);
        do {
            digits[n++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest && n < sizeof digits);
        if (value < 0) add("-");
        while (n > 0) {
            char one[2] = {digits[--n], 0};
            add(one);
        }
    }
    void write_out() {
        add("\n");
        ssize_t ignored = write(STDERR_FILENO, text, length);
        (void)ignored;
    }
};

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

// Keeps what can be kept, deletes the rest, gives the terminal back and says which.
void end_now(SignalLine& line) {
    const char* kept[cleanup::FINISHERS];
    size_t count = cleanup::finish_all_from_signal(kept);
    cleanup::delete_all_from_signal();
    restore_terminal();
    for (size_t i = 0; i < count; ++i) {
        line.add(i == 0 ? "; kept " : ", ");
        line.add(kept[i]);
    }
    line.write_out();
}

// The first signal asks; the next ones end the process at once (`timeout` signals the child
// and then its whole group, so two come close together), but never without the clean-up.
// While the run cannot yet take a request (a window still opening), the first one ends it.
// The status is the first signal's either way.
void on_stop_signal(int signal) {
    if (stop_signal || stop_at_once) {
        int first = stop_signal ? int(stop_signal) : signal;
        SignalLine line;
        line.add("\n");
        line.add(host_name);
        line.add(": stopped at once by ");
        line.add(signal_name(signal));
        end_now(line);
        _exit(128 + first);
    }
    stop_signal = signal;
}

// A fault inside a program (or the host): the run cannot go on, but its files still go and
// the outputs that can be kept are made whole.
void on_fatal_signal(int signal) {
    SignalLine line;
    line.add(host_name);
    line.add(": internal error: ");
    line.add(signal_name(signal));
    line.add(" (signal ");
    line.add_number(signal);
    line.add("); the run was abandoned");
    end_now(line);
    _exit(70);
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

StopSignals::StopSignals(const char* name) {
    stop_signal = 0;
    stop_at_once = 0;
    size_t i = 0;
    for (; name[i] && i + 1 < sizeof host_name; ++i) host_name[i] = name[i];
    host_name[i] = 0;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (size_t s = 0; s < STOP_SIGNALS.size(); ++s)
        sigaction(STOP_SIGNALS[s], &action, &previous_stop[s]);
    // A fault while handling a fault takes the default action; a stack that overflowed is
    // not one to handle it on.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (size_t s = 0; s < FATAL_SIGNALS.size(); ++s)
        sigaction(FATAL_SIGNALS[s], &action, &previous_fatal[s]);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < STOP_SIGNALS.size(); ++i)
        sigaction(STOP_SIGNALS[i], &previous_stop[i], nullptr);
    for (size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        sigaction(FATAL_SIGNALS[i], &previous_fatal[i], nullptr);
    stop_signal = 0;
    stop_at_once = 0;
}

void StopSignals::set_at_once(bool at_once) {
    stop_at_once = at_once;
}

void StopSignals::end_at_once(const char* text, int status) {
    SignalLine line;
    line.add(text);
    end_now(line);
    _exit(status);
}

WaitLimit::WaitLimit(std::chrono::milliseconds limit, std::string line, int status) {
    StopSignals::set_at_once(true);
    watcher_ = std::thread([this, limit, line = std::move(line), status] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!done_.wait_for(lock, limit, [this] { return over_; }))
            StopSignals::end_at_once(line.c_str(), status);
    });
}

WaitLimit::~WaitLimit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        over_ = true;
    }
    done_.notify_one();
    watcher_.join();
    StopSignals::set_at_once(false);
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
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return nullptr;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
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
