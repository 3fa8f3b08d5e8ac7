// Preview tool: shows the four caption files as ASCII art on stdout and, white on a blue
// ground like the zoom plane's, enlarged in a PNG.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "caption_pictures.h"
#include "png_writer.h"

using namespace launcher_assets;

// Exits with 2 for a wrong argument count, 1 for a caption file of the wrong size or a PNG that
// cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: caption_preview ASSET_DIR OUT.png\n");
        return 2;
    }
    constexpr int SCALE = 4, MARGIN = 8;
    // The widest caption sets the canvas width for the whole stack: 136 gives (136 + 2 * 8) * 4 =
    // 608 pixels, and four rows give (4 * 39 + 8) * 4 = 656 pixels of height.
    int picture_width = 0;
    for (const CaptionFormat& format : CAPTION_FORMATS)
        picture_width = std::max(picture_width, format.width);
    const int rows = static_cast<int>(CAPTION_FORMATS.size());
    asset_tools::RgbPicture picture((picture_width + 2 * MARGIN) * SCALE,
                                    (rows * (CAPTION_HEIGHT + MARGIN) + MARGIN) * SCALE, 8, 16, 60);
    int top = MARGIN;
    for (const CaptionFormat& format : CAPTION_FORMATS) {
        const std::string path = std::string(argv[1]) + "/" + format.name + ".bin";
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> pixels((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as an empty vector and also ends here. The check must
        // stay ahead of the loops, which index `pixels` without a bounds test.
        if (pixels.size() != static_cast<std::size_t>(format.width) * CAPTION_HEIGHT) {
            std::fprintf(stderr, "caption_preview: %s has the wrong size\n", path.c_str());
            return 1;
        }
        std::printf("%s (%d x %d)\n", format.name, format.width, CAPTION_HEIGHT);
        for (int y = 0; y < CAPTION_HEIGHT; ++y) {
            std::string line;
            for (int x = 0; x < format.width; ++x) {
                const bool ink = pixels[static_cast<std::size_t>(y * format.width + x)] != 0;
                line += ink ? '#' : '.';
                // A slightly lighter box shows the picture's own extent.
                const uint8_t r = ink ? 255 : 20, g = ink ? 255 : 34, b = ink ? 255 : 96;
                // Margins and caption pixels are scaled together, so pixel (0, 0) of the first
                // caption fills the 4 x 4 block starting at (32, 32).
                for (int dy = 0; dy < SCALE; ++dy)
                    for (int dx = 0; dx < SCALE; ++dx)
                        picture.set((MARGIN + x) * SCALE + dx, (top + y) * SCALE + dy, r, g, b);
            }
            std::printf("%s\n", line.c_str());
        }
        std::printf("\n");
        // `top` counts unscaled rows: the captions start at 8, 47, 86 and 125.
        top += CAPTION_HEIGHT + MARGIN;
    }
    std::string error;
    if (!asset_tools::write_png(argv[2], picture, error)) {
        std::fprintf(stderr, "caption_preview: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
