/*
 * Gives a test a file system that can run out of room: a size-limited tmpfs is mounted on a fresh
 * temporary directory, filled on request and removed with the object.
 */
#include "platform/testing/small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pc::testing {

namespace fs = std::filesystem;

SmallDisk::SmallDisk(uint64_t bytes) {
    std::string pattern = (fs::temp_directory_path() / "small-disk-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) return;
    path_ = name.data();
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // The unmount comes first, since a mount point cannot be removed; MNT_DETACH lets it succeed
    // while files are still open.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

uint64_t SmallDisk::free_bytes() const {
    struct statvfs info {};
    if (statvfs(path_.c_str(), &info) != 0) return 0;
    return uint64_t(info.f_bavail) * info.f_frsize;
}

void SmallDisk::fill_leaving(uint64_t left) const {
    std::FILE* f = std::fopen((path_ / "filler").c_str(), "ab");
    if (!f) return;
    std::vector<char> block(512, 'f');
    while (free_bytes() > left) {
        // Flushed after each block, because free_bytes() cannot see bytes still in the stdio
        // buffer.
        if (std::fwrite(block.data(), 1, block.size(), f) != block.size() || std::fflush(f) != 0)
            break;
    }
    std::fclose(f);
}

}  // namespace pc::testing
