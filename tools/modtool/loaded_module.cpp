/*
 * Brings a host file into the virtual PC and hands it to a callback. with_module_on_fresh_pc
 * checks the file, makes its directory the PC's drive, or that of a renamed copy, and runs the
 * callback there. with_loaded_module builds on it: it loads the module into the shared
 * mix_playback, runs its own callback and releases the module before the machine goes. A file that
 * fails on the way is reported on err and gives 1.
 */
#include "tools/modtool/loaded_module.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>

#include "mixer/loader.h"
#include "tools/modtool/mod_check.h"
#include "platform/program/run_on_pc.h"

namespace modtool {

using namespace mixer;

namespace {

namespace fs = std::filesystem;

// A name DOS takes as it is: up to 8 characters, a dot and up to 3 more.
bool dos_name(const std::string& name) {
    // Splits at the first dot. A second dot falls into the extension and is refused by the
    // character test, as in "a.b.c"; "mod.intro" is refused because its extension has five
    // characters.
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string::npos && extension.empty()) return false;
    for (char c : base + extension) {
        // isalnum is undefined for negative values, which a plain char above 127 may have.
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '-' || c == '$' || c == '~')) return false;
    }
    return true;
}

// A directory of its own for a copy of a file whose name DOS would not take.
class StagedCopy {
  public:
    // mkdtemp replaces the X's in the string itself, hence the writable copy. An empty directory_
    // afterwards tells the caller that no copy was made.
    explicit StagedCopy(const fs::path& file) {
        std::string pattern = (fs::temp_directory_path() / "modtool-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        directory_ = pattern;
        std::error_code ec;
        fs::copy_file(file, directory_ / NAME, ec);
        if (ec) directory_.clear();
    }
    ~StagedCopy() {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!directory_.empty()) fs::remove_all(directory_, ec);
    }
    // A second object with the same path would delete the directory while the first still needs
    // it.
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;
    const fs::path& directory() const { return directory_; }
    static constexpr const char* NAME = "MODULE.MOD";

  private:
    fs::path directory_;
};

}  // namespace

std::string not_a_module_file(const std::string& file) {
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file passes.
    const fs::file_status status = fs::status(file, ec);
    switch (status.type()) {
        case fs::file_type::regular:
            return "";
        case fs::file_type::not_found:
            return "no such file";
        case fs::file_type::directory:
            return "is a directory";
        case fs::file_type::fifo:
            return "is a FIFO (a named pipe), not a file";
        case fs::file_type::character:
        case fs::file_type::block:
            return "is a device, not a file";
        case fs::file_type::socket:
            return "is a socket, not a file";
        default:
            return ec ? ec.message() : "is not a regular file";
    }
}

int with_module_on_fresh_pc(const std::string& file, std::ostream& err,
                            const std::function<int(const char* dos_name)>& use) {
    const fs::path path(file);
    std::vector<uint8_t> bytes;
    if (std::string problem = module_file_problem(file, bytes); !problem.empty()) {
        err << "modtool: " << problem << "\n";
        return 1;
    }
    // The file's directory becomes the PC's drive and DOS is given the file's name; a name
    // DOS would refuse is read from a copy under a name it takes.
    fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string name = path.filename().string();
    // Declared out here so that the copy outlives the run below; its directory is removed on
    // return.
    std::unique_ptr<StagedCopy> staged;
    if (!dos_name(name)) {
        staged = std::make_unique<StagedCopy>(path);
        if (staged->directory().empty()) {
            err << "modtool: " << file << ": cannot make a copy with a DOS name\n";
            return 1;
        }
        directory = staged->directory();
        name = StagedCopy::NAME;
    }
    return pc::run_on_fresh_pc(directory, [&]() -> int { return use(name.c_str()); });
}

int with_loaded_module(const std::string& file, std::ostream& err,
                       const std::function<int(Playback&)>& use) {
    return with_module_on_fresh_pc(file, err, [&](const char* name) -> int {
        Playback& p = mix_playback;
        // mix_playback is shared, so what an earlier load left in it is cleared first.
        p = Playback{};
        if (!load_module(p.module, name)) {
            // The reason is read from the module, so this comes before the release.
            err << "modtool: " << file << ": " << load_failure_text(p.module) << "\n";
            release_module(p.module);
            return 1;
        }
        const int result = use(p);
        release_module(p.module);
        return result;
    });
}

}  // namespace modtool
