// A tiny file system of its own for tests of full disks: a tmpfs of a few kilobytes mounted
// on a fresh directory. Mounting needs privileges; where it is refused, mounted() is false
// and the test skips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pc::testing {

class SmallDisk {
  public:
    explicit SmallDisk(uint64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }
    // Fills the disk with one file until at most `left` bytes are free.
    void fill_leaving(uint64_t left) const;
    uint64_t free_bytes() const;

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

}  // namespace pc::testing
