/*
 * Pairs the DOS names of the launcher's carried files with their built-in bytes and sizes, for
 * run_launcher to write out and later delete.
 */
#include "launcher/launcher_text_data.h"
#include "launcher/texts.h"

namespace launcher_assets {
extern const unsigned char orbe[];
extern const std::size_t orbe_size;
}  // namespace launcher_assets

namespace launcher {

const uint8_t* heading_text() {
    return launcher_assets::heading;
}

const CarriedFile* picture_files() {
    using namespace launcher_assets;
    // Sizes are narrowed to 16 bits, so a file must stay below 65,536 bytes; t2rw has 136 x 31 =
    // 4,216.
    static const CarriedFile files[PICTURE_FILE_COUNT] = {{"t1rw.$$$", t1rw, uint16_t(t1rw_size)},
                                                          {"t2rw.$$$", t2rw, uint16_t(t2rw_size)},
                                                          {"t3rw.$$$", t3rw, uint16_t(t3rw_size)},
                                                          {"t4rw.$$$", t4rw, uint16_t(t4rw_size)}};
    return files;
}

const CarriedFile& module_file() {
    // This name must match ConfigBlock::module_name, through which run_launcher deletes the file.
    static const CarriedFile file = {"orbe.$$$", launcher_assets::orbe,
                                     uint16_t(launcher_assets::orbe_size)};
    return file;
}

}  // namespace launcher
