/*
 * Copies a row-major pixel vector into the asset tools' picture type and hands it to their
 * encoder; `pixels` must hold width * height entries, because the indexing is unchecked.
 */
#include "png_write.h"

#include "png_writer.h"

namespace pictures {

// Previews go through the asset tools' PNG encoder.
bool write_png_rgb(const std::string& path, int width, int height, const std::vector<Rgb>& pixels) {
    asset_tools::RgbPicture picture(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb& p = pixels[size_t(y) * size_t(width) + size_t(x)];
            picture.set(x, y, p.red, p.green, p.blue);
        }
    // Callers get only the bool; the encoder's message stays here.
    std::string error;
    return asset_tools::write_png(path, picture, error);
}

}  // namespace pictures
