// The launcher's text and picture assets, made at build time from the sources in
// assets/texts/launcher.
#pragma once

#include <cstddef>

namespace launcher_assets {
extern const unsigned char heading[];  // 35 characters, no terminator
extern const std::size_t heading_size;
// The credit captions written out as "t1rw.$$$" .. "t4rw.$$$": width x 31 bytes, 0 or C0h.
extern const unsigned char t1rw[];  // 101 x 31
extern const std::size_t t1rw_size;
extern const unsigned char t2rw[];  // 136 x 31
extern const std::size_t t2rw_size;
extern const unsigned char t3rw[];  // 116 x 31
extern const std::size_t t3rw_size;
extern const unsigned char t4rw[];  // 71 x 31
extern const std::size_t t4rw_size;
}  // namespace launcher_assets
