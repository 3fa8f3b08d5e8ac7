#include "intro/files.h"

#include <algorithm>
#include <cstring>

#include "intro/areas.h"
#include "intro/stored_assets.h"
#include "platform/program/pc.h"

namespace intro {

bool swap_file_parked = false;

void park_reflection_map() {
    const pc::DosResult file = pc::dos_create(SWAP_FILE_NAME);
    // Without a handle there is nothing to write to (and no other handle to close by mistake).
    if (!file.ok) return;
    swap_file_parked = true;
    pc::dos_write(uint16_t(file.value), tex_b + REFLECTION_MAP_AT, STORED_TEXTURE_BYTES);
    pc::dos_close(uint16_t(file.value));
}

void restore_reflection_map() {
    bool whole = false;
    const pc::DosResult file = pc::dos_open(SWAP_FILE_NAME, pc::DOS_ACCESS_READ);
    if (file.ok) {
        const pc::DosResult read =
            pc::dos_read(uint16_t(file.value), tex_small(), STORED_TEXTURE_BYTES);
        whole = read.ok && read.value == STORED_TEXTURE_BYTES;
        pc::dos_close(uint16_t(file.value));
    }
    pc::dos_delete(SWAP_FILE_NAME);
    swap_file_parked = false;
    if (!whole) {
        std::memcpy(tex_small(), intro_assets::reflection_map,
                    std::min(intro_assets::reflection_map_size, STORED_TEXTURE_BYTES));
    }
}

void remove_parked_swap_file() {
    if (!swap_file_parked) return;
    pc::dos_delete(SWAP_FILE_NAME);
    swap_file_parked = false;
}

bool load_caption_picture(const CaptionPicture& picture) {
    const pc::DosResult file = pc::dos_open(picture.name, pc::DOS_ACCESS_READ);
    if (!file.ok) return false;
    const pc::DosResult read =
        pc::dos_read(uint16_t(file.value), overlay_buffer(), picture.size_bytes);
    pc::dos_close(uint16_t(file.value));
    // A short file would leave the previous picture's bytes in the rest of the buffer.
    return read.ok && read.value == picture.size_bytes;
}

}  // namespace intro
