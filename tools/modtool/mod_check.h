// Whether a host file is a MOD file at all, looked at before any player loads it: the header
// must fit, carry a known signature, and the patterns and samples it describes must lie within
// the file. A player's own refusals (a layout it does not play, too many columns) come after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modtool {

// Empty when the bytes are a MOD file, else why not, in a few words.
std::string why_not_a_mod_file(const std::vector<uint8_t>& bytes);

// The module's title (the first 20 bytes, up to the first zero, unprintable bytes as '?').
std::string module_title(const std::vector<uint8_t>& bytes);

// Reads `file` and answers "FILE: no such file", "FILE: not a MOD file: REASON" and the like,
// or an empty string when it is a MOD file; `bytes` then holds it.
std::string module_file_problem(const std::string& file, std::vector<uint8_t>& bytes);

}  // namespace modtool
