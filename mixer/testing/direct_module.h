// A module put straight into the mixing player's Playback, without DOS, for sequencer tests
// and benchmarks that need no machine.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/playback.h"
#include "module/testing/module_builder.h"

namespace mixer::testing {

using module::testing::FileCell;
using module::testing::ModuleSpec;
using module::testing::period_of;
using module::testing::SampleSpec;

// A Playback whose module was built from a ModuleSpec without DOS: the same header rules and
// period conversion as the loader, one column per pattern channel (not shared), and a sample
// block laid out as the loader lays it.
struct DirectModule {
    std::vector<uint8_t> column_store;
    std::vector<uint8_t> sample_block;

    void build(const ModuleSpec& spec, Playback& p);
};

}  // namespace mixer::testing
