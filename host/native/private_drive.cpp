/*
 * Gives a run a throwaway folder to use as its drive. PrivateDrive::make checks the program file,
 * creates the folder, puts it on the clean-up list and copies the file in; the destructor takes it
 * off the list and deletes it with its contents. Once the object exists, a failed copy needs no
 * undoing of its own, as returning nullptr destroys the object.
 */
#include "host/native/private_drive.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/core/cleanup.h"

namespace pc {

namespace fs = std::filesystem;

std::unique_ptr<PrivateDrive> PrivateDrive::make(const fs::path& program_file, std::string& error,
                                                 bool* out_of_space) {
    if (out_of_space) *out_of_space = false;
    std::error_code ec;
    // Checked before the folder is made, so a missing file leaves nothing behind. An empty path
    // skips both this check and the copy.
    if (!program_file.empty() && !fs::is_regular_file(program_file, ec)) {
        error = "the program file " + program_file.filename().string() + " is not in " +
                program_file.parent_path().string() + " (is the install complete?)";
        return nullptr;
    }
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "vexora-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) {
        if (out_of_space) *out_of_space = errno == ENOSPC || errno == EDQUOT;
        error = "cannot make a drive for the run in " + base.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<PrivateDrive> drive(new PrivateDrive(pattern));
    // On the clean-up list, so that a stop signal or a fault (the run's StopSignals) takes it too.
    cleanup::add_directory(drive->path_);
    if (!program_file.empty()) {
        fs::copy_file(program_file, drive->path_ / program_file.filename(), ec);
        if (ec) {
            bool full = ec == std::errc::no_space_on_device;
            if (out_of_space) *out_of_space = full;
            error = full ? "the temporary directory " + base.string() +
                               " is full: " + program_file.filename().string() +
                               " could not be copied to the run's drive"
                         : "cannot copy " + program_file.string() + " to the run's drive " +
                               drive->path_.string() + ": " + ec.message();
            return nullptr;
        }
    }
    return drive;
}

PrivateDrive::~PrivateDrive() {
    cleanup::forget_directory(path_);
    std::error_code ec;
    // Errors go into ec and are dropped: a file that cannot be deleted must not throw out of a
    // destructor.
    fs::remove_all(path_, ec);
}

}  // namespace pc
