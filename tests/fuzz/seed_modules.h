// The seed modules of the fuzz targets, of the kinds the tests make: looped and unlooped
// samples (one a chip-style 16-byte loop), every effect column, four and eight channels, a
// song that wraps by a jump and one that ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "module/testing/module_builder.h"

namespace fuzzing {

std::vector<std::pair<std::string, module::testing::ModuleSpec>> seed_modules();

}  // namespace fuzzing
