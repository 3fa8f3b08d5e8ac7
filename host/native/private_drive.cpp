#include "host/native/private_drive.h"

#include <signal.h>
#include <stdlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/core/cleanup.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// A fault (of the host, or one nobody caught) still takes the drive with it; then whatever
// handled the signal before takes it from here, as it would have without us.
constexpr std::array<int, 5> FAULTS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[FAULTS.size()];

void on_fault(int signal) {
    cleanup::remove_directories_from_signal();
    for (size_t i = 0; i < FAULTS.size(); ++i)
        if (FAULTS[i] == signal) sigaction(signal, &previous[i], nullptr);
    raise(signal);
}

}  // namespace

std::unique_ptr<PrivateDrive> PrivateDrive::make(const fs::path& program_file,
                                                 std::string& error, bool* out_of_space) {
    if (out_of_space) *out_of_space = false;
    std::error_code ec;
    if (!program_file.empty() && !fs::is_regular_file(program_file, ec)) {
        error = "the program file " + program_file.filename().string() + " is not in " +
                program_file.parent_path().string() + " (is the install complete?)";
        return nullptr;
    }
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "vexora-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        if (out_of_space) *out_of_space = errno == ENOSPC || errno == EDQUOT;
        error = "cannot make a drive for the run in " + base.string() + ": " +
                std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<PrivateDrive> drive(new PrivateDrive(pattern));
    cleanup::add_directory(drive->path_);
    struct sigaction action {};
    action.sa_handler = on_fault;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < FAULTS.size(); ++i) sigaction(FAULTS[i], &action, &previous[i]);
    if (!program_file.empty()) {
        fs::copy_file(program_file, drive->path_ / program_file.filename(), ec);
        if (ec) {
            bool full = ec == std::errc::no_space_on_device;
            if (out_of_space) *out_of_space = full;
            error = full ? "the temporary directory " + base.string() + " is full: " +
                               program_file.filename().string() +
                               " could not be copied to the run's drive"
                         : "cannot copy " + program_file.string() + " to the run's drive " +
                               drive->path_.string() + ": " + ec.message();
            return nullptr;
        }
    }
    return drive;
}

PrivateDrive::~PrivateDrive() {
    for (size_t i = 0; i < FAULTS.size(); ++i) sigaction(FAULTS[i], &previous[i], nullptr);
    cleanup::forget_directory(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace pc
