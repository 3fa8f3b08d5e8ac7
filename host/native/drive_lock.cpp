#include "host/native/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

DriveLock::~DriveLock() {
    if (fd_ >= 0) ::close(fd_);
}

// flock on the directory itself: nothing is written into the drive for it, and a child the
// run starts does not inherit it (close-on-exec).
bool DriveLock::take(const std::filesystem::path& drive, std::string& error) {
    int fd = ::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "the drive " + drive.string() + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int reason = errno;
        ::close(fd);
        error = reason == EWOULDBLOCK
                    ? "the drive " + drive.string() +
                          " is in use by another run; wait for it to end or give another --drive"
                    : "the drive " + drive.string() + " cannot be locked: " + std::strerror(reason);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace pc
