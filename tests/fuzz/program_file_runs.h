// One program file through the loader, from a file in a drive as DOS reads it. The checks
// come before any mapping, so arbitrary bytes can never reach the dynamic loader; only a
// file whose digest matches is mapped (and then unmapped again without running it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Whether the loader took the file; `refusal` says why not. Without `map_whole_files` a file
// that passes the header check is not handed to the loader at all: a fuzzing run meets the
// whole seed again and again, and mapping an instrumented image each time would pile up
// images (and their coverage counters) in the process.
bool load_program_file(const uint8_t* data, size_t size, std::string* refusal = nullptr,
                       bool map_whole_files = true);

}  // namespace fuzzing
