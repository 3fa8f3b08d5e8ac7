#include "host/native/host_module.h"

#include <dlfcn.h>

#include <system_error>

namespace pc {

namespace fs = std::filesystem;

fs::path beside_executable(const std::string& file) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // Without /proc the file cannot be found safely; an empty directory makes it not found.
    if (ec) return fs::path("/nonexistent") / file;
    return self.parent_path() / file;
}

fs::path host_files_directory() {
    fs::path beside = beside_executable("").parent_path();
    fs::path installed = (beside.parent_path() / "lib" / "vexora").lexically_normal();
    std::error_code ec;
    return fs::is_directory(installed, ec) ? installed : beside;
}

fs::path host_file(const std::string& file) {
    return host_files_directory() / file;
}

namespace {

// dlerror() names the file itself in most of its texts.
std::string naming(const fs::path& file, const char* why, const std::string& otherwise) {
    std::string text = why ? why : otherwise;
    if (text.rfind(file.string(), 0) != 0) text = file.string() + ": " + text;
    return text;
}

}  // namespace

void* module_entry(const fs::path& file, const char* entry, std::string& error) {
    // Never closed: the encoders' libraries keep threads and state of their own.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = naming(file, dlerror(), "cannot be opened");
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle, entry);
    if (!address) error = naming(file, dlerror(), std::string("no ") + entry);
    return address;
}

}  // namespace pc
