// The DOS drive of a run that names none: a new folder of the run's own under the temporary
// directory, holding a copy of the program file from the install, removed with whatever the
// programs left in it when the run ends, however it ends (the clean-up list covers a signal
// and a fault). So a run writes nothing where it was started and cannot clobber a user's
// files.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace pc {

class PrivateDrive {
  public:
    // Copies `program_file` (none when empty) into a new folder. nullptr and `error` when the
    // folder cannot be made or the file is not there: the one line then names the file looked
    // for.
    // `out_of_space` tells a temporary directory without room from the other failures.
    static std::unique_ptr<PrivateDrive> make(const std::filesystem::path& program_file,
                                              std::string& error, bool* out_of_space = nullptr);
    ~PrivateDrive();
    PrivateDrive(const PrivateDrive&) = delete;
    PrivateDrive& operator=(const PrivateDrive&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    explicit PrivateDrive(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace pc
