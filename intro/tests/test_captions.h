// Caption pictures of the right sizes for whole runs of the show, in place of the launcher's.
#pragma once

#include <cstdint>
#include <vector>

#include "intro/files.h"
#include "platform/testing/machine_fixture.h"

namespace intro_testing {

// A frame of 192 around an empty middle, different per file.
inline std::vector<uint8_t> caption_bytes(const intro::CaptionPicture& c, int file) {
    std::vector<uint8_t> bytes(c.size_bytes, 0);
    for (int y = 0; y < intro::CAPTION_HEIGHT; ++y)
        for (int x = 0; x < c.width; ++x)
            if (y == 0 || y == 30 || x == 0 || x == c.width - 1 || (x + y) % (file + 3) == 0)
                bytes[y * c.width + x] = 192;
    return bytes;
}

// Files from_file to 3 (counting from 0) into the drive.
inline void write_captions(pc::testing::MachineFixture& f, int from_file) {
    for (int i = from_file; i < 4; ++i)
        f.drive().write(intro::CAPTIONS[i].name, caption_bytes(intro::CAPTIONS[i], i));
}

}  // namespace intro_testing
