// The files the programs created and have not deleted (yet). A run that is abandoned (a stop,
// a seek back) deletes them, as the programs would have on their way out and as a replay makes
// them again; a run that finishes leaves them to the user. Each is also on the clean-up list,
// which is what a stop signal that cannot wait still deletes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>

namespace pc {

class FileLedger {
  public:
    void created(const std::filesystem::path& path);
    void deleted(const std::filesystem::path& path);

    const std::set<std::filesystem::path>& files_left() const { return created_; }
    // After an abandoned run: deletes them, returns how many went.
    size_t delete_files_left();
    // After a finished run: they are the user's now.
    void keep_files_left();

  private:
    std::set<std::filesystem::path> created_;
};

}  // namespace pc
