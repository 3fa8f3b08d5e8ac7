// libFuzzer target: the UltraSound player on arbitrary module files.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/module_runs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::keep_freed_blocks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::play_with_ultrasound_player(data, size);
    return 0;
}
