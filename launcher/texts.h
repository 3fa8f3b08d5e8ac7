// The build's assets that the launcher carries in its image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

// The device screen's heading: long title, " - 64k Intro by ", the group's name.
inline constexpr size_t HEADING_LENGTH = 35;
const uint8_t* heading_text();

struct CarriedFile {
    const char* name;
    const uint8_t* bytes;
    uint16_t size_bytes;
};
// "t1rw.$$$" to "t4rw.$$$" in this order.
const CarriedFile* picture_files();
inline constexpr int PICTURE_FILE_COUNT = 4;
const CarriedFile& module_file();

}  // namespace launcher
