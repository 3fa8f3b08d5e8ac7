// libFuzzer target: DOS load-and-execute's loader on arbitrary program files. Whatever the
// bytes, the file is refused with a reason before anything of it is mapped, unless it is a
// whole program file of this machine (the seed, which the tests map and run).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/fuzz/program_file_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::load_program_file(data, size, nullptr, false);
    return 0;
}
