// vexora's files: the swap file that holds the reflection map while tex_b is a working
// texture, and the credit pictures that the launcher leaves in the current directory.
#pragma once

#include <cstdint>

namespace intro {

inline constexpr const char SWAP_FILE_NAME[] = "fong.$$$";

// Writes the reflection map from its place in tex_b to the swap file. Only the create is
// looked at: a swap file that could not be written whole is met when it is read back.
void park_reflection_map();

// Whether the swap file is out there (from start-up to scene 6).
extern bool swap_file_parked;

// Deletes the swap file if the show ends before scene 6 took it back: no file of the show's
// own is left behind, however it ends.
void remove_parked_swap_file();

// Reads the swap file back into tex_small and deletes it. If it cannot be read whole, the
// map is copied again from the program file's own copy, so that the tube keeps its look.
void restore_reflection_map();

struct CaptionPicture {
    const char* name;
    uint16_t width;
    uint16_t size_bytes;  // width x 31
};

inline constexpr int CAPTION_HEIGHT = 31;
inline constexpr int CAPTION_X = 150;  // lower right of the screen
inline constexpr int CAPTION_Y = 160;
inline constexpr CaptionPicture CAPTIONS[4] = {
    {"t1rw.$$$", 101, 3131},
    {"t2rw.$$$", 136, 4216},
    {"t3rw.$$$", 116, 3596},
    {"t4rw.$$$", 71, 2201},
};

// Opens the file read-only, reads its size in one call into the start of overlay_buffer and
// closes it. Returns false when it cannot be opened, the read call fails or the file is
// shorter than the picture: each is a picture that cannot be read.
bool load_caption_picture(const CaptionPicture& picture);

}  // namespace intro
