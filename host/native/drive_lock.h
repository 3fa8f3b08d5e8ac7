// One run per drive. Two runs in one directory would write and delete each other's files
// (the launcher's pictures go missing under the first), so a run holds a lock on its drive
// for its whole life. The kernel lets go of it when the process ends, however it ends, so a
// run that was killed never leaves the drive locked.
#pragma once

#include <filesystem>
#include <string>

namespace pc {

class DriveLock {
  public:
    DriveLock() = default;
    ~DriveLock();
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    // Takes the lock without waiting. False with `error` saying why when another run holds
    // it or the drive cannot be opened.
    bool take(const std::filesystem::path& drive, std::string& error);
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace pc
