// Program files as shared objects. Each load maps a private copy of the file, because the
// dynamic loader hands out the same image (and the same statics) for the same path.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/program/program_loader.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

class SharedObjectImage final : public ProgramImage {
  public:
    explicit SharedObjectImage(void* handle, const ProgramHeader* header)
        : handle_(handle), header_(header) {}
    ~SharedObjectImage() override {
        if (handle_) dlclose(handle_);
    }
    const ProgramHeader& header() const override { return *header_; }
    void keep_loaded() override { handle_ = nullptr; }

  private:
    void* handle_;
    const ProgramHeader* header_;
};

bool looks_like_program(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in.gcount() == 4 && std::memcmp(magic,
                                           "\x7F"
                                           "ELF",
                                           4) == 0;
}

void* open_private_copy(const fs::path& path) {
    std::string pattern = (fs::temp_directory_path() / "dosprog-XXXXXX.so").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemps(name.data(), 3);
    if (fd < 0) return nullptr;
    ::close(fd);
    std::error_code ec;
    void* handle = nullptr;
    fs::copy_file(path, name.data(), fs::copy_options::overwrite_existing, ec);
    if (!ec) handle = dlopen(name.data(), RTLD_NOW | RTLD_LOCAL);
    fs::remove(name.data(), ec);
    return handle;
}

}  // namespace

std::unique_ptr<ProgramImage> load_program_image(const fs::path& file) {
    if (!looks_like_program(file)) return nullptr;
    void* handle = open_private_copy(file);
    if (!handle) return nullptr;
    auto header = static_cast<const ProgramHeader*>(dlsym(handle, PROGRAM_HEADER_SYMBOL));
    if (!usable_program_header(header)) {
        dlclose(handle);
        return nullptr;
    }
    return std::make_unique<SharedObjectImage>(handle, header);
}

}  // namespace pc
