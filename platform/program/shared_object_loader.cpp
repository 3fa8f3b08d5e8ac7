// Program files as shared objects behind the program-file header (program/program_file.h).
// The file is read and checked whole before anything of it is mapped; the image then goes to
// an anonymous memory file that the dynamic loader maps, one per load: the loader hands out
// the same image (and the same statics) for a path it already has open, and a file in the
// temporary directory would be one more thing to be missing, full or left behind.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/program/program_file.h"
#include "platform/program/program_loader.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

class SharedObjectImage final : public ProgramImage {
  public:
    SharedObjectImage(void* handle, int fd, std::string name, const ProgramHeader* header)
        : handle_(handle), fd_(fd), name_(std::move(name)), header_(header) {}
    ~SharedObjectImage() override {
        if (!handle_) return;
        dlclose(handle_);
        // While an image stays mapped under this name, the name must not come back for
        // another image: its descriptor stays open.
        if (void* still = dlopen(name_.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(still);
            return;
        }
        ::close(fd_);
    }
    const ProgramHeader& header() const override { return *header_; }
    void keep_loaded() override { handle_ = nullptr; }

  private:
    void* handle_;
    int fd_;
    std::string name_;
    const ProgramHeader* header_;
};

std::string reason_of(int error) {
    return std::strerror(error);
}

// The whole file, or the reason it cannot be had.
std::string read_whole(const fs::path& path, std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot be read: " + reason_of(errno);
    struct stat info {};
    std::string problem;
    if (fstat(fd, &info) != 0) {
        problem = "cannot be read: " + reason_of(errno);
    } else if (uint64_t(info.st_size) > PROGRAM_FILE_LARGEST_IMAGE + PROGRAM_FILE_HEADER_BYTES) {
        problem = "is too large to be a program file (" + std::to_string(info.st_size) + " bytes)";
    } else {
        bytes.resize(size_t(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = "cannot be read: " + reason_of(errno);
                break;
            }
            if (n == 0) break;
            got += size_t(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return problem;
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

ProgramLoad load_program_image(const fs::path& file) {
    std::vector<uint8_t> bytes;
    if (std::string problem = read_whole(file, bytes); !problem.empty()) return {nullptr, problem};
    std::span<const uint8_t> image;
    if (std::string problem = check_program_file(bytes, PLATFORM_API_VERSION, image);
        !problem.empty())
        return {nullptr, problem};
    int fd = memfd_create("dosprog", MFD_CLOEXEC);
    if (fd < 0) return {nullptr, "could not be mapped: no memory file (" + reason_of(errno) + ")"};
    if (!write_all(fd, image)) {
        std::string problem = "could not be mapped: " + reason_of(errno);
        ::close(fd);
        return {nullptr, problem};
    }
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        ::close(fd);
        return {nullptr, std::string("could not be mapped: ") + (error ? error : "unknown error")};
    }
    auto header = static_cast<const ProgramHeader*>(dlsym(handle, PROGRAM_HEADER_SYMBOL));
    if (!usable_program_header(header)) {
        dlclose(handle);
        ::close(fd);
        return {nullptr, "holds no program this machine can run"};
    }
    return {std::make_unique<SharedObjectImage>(handle, fd, name, header), ""};
}

}  // namespace pc
