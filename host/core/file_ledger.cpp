#include "host/core/file_ledger.h"

#include <system_error>

#include "host/core/cleanup.h"

namespace pc {

namespace fs = std::filesystem;

void FileLedger::created(const fs::path& path) {
    created_.insert(path);
    cleanup::add(path);
}

void FileLedger::deleted(const fs::path& path) {
    created_.erase(path);
    cleanup::forget(path);
}

// Only the programs' files: a recording the host still writes on the side stays on the list
// for a forced end, and is finished or removed by its owner.
size_t FileLedger::delete_files_left() {
    size_t deleted = 0;
    for (const fs::path& path : created_) {
        std::error_code ec;
        if (fs::remove(path, ec)) ++deleted;
        cleanup::forget(path);
    }
    created_.clear();
    return deleted;
}

void FileLedger::keep_files_left() {
    for (const fs::path& path : created_) cleanup::forget(path);
    created_.clear();
}

}  // namespace pc
