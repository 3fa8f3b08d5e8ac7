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

// Where the host's own files (the program file, the video module) are installed: for an
// executable in DIR, DIR/../lib/vexora when that folder exists (an install, wherever it was
// moved), else DIR itself (the build tree).
std::filesystem::path host_files_directory();
// `file` there.
std::filesystem::path host_file(const std::string& file);

// The address of `entry` in the module `file`, opened on the first call and kept for the
// process's life. nullptr and `error` ("<file>: <why>") when the file cannot be opened or
// lacks the entry.
void* module_entry(const std::filesystem::path& file, const char* entry, std::string& error);

}  // namespace pc
