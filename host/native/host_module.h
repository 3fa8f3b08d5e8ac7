// Parts of the host that are opened only when they are used (the video recorder): shared
// modules installed beside the executable. They are found through the executable's own path,
// never through the current directory or an environment variable, so that a run cannot pick
// up a stranger's file.
#pragma once

#include <filesystem>
#include <string>

namespace pc {

// `file` in the directory of the running executable.
std::filesystem::path beside_executable(const std::string& file);

// The address of `entry` in the module `file`, opened on the first call and kept for the
// process's life. nullptr and `error` ("<file>: <why>") when the file cannot be opened or
// lacks the entry.
void* module_entry(const std::filesystem::path& file, const char* entry, std::string& error);

}  // namespace pc
