// One program file through the loader, from a file in a drive as DOS reads it. The checks
// come before any mapping, so arbitrary bytes can never reach the dynamic loader; only a
// file whose digest matches is mapped (and then unmapped again without running it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Whether the loader took the file; `refusal` says why not. A file that was taken stays mapped
// when `keep_mapped` is set: an instrumented image's coverage counters must outlive the run
// for the fuzzer that reads them.
bool load_program_file(const uint8_t* data, size_t size, std::string* refusal = nullptr,
                       bool keep_mapped = false);

}  // namespace fuzzing
