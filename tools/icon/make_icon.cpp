// Makes the desktop icon from a screenshot of the title logo: the lit part of the picture, its
// letters set in two rows when they are six (a square suits an icon better than a strip),
// centred on black and brought to SIZE x SIZE by averaging.
//
//     make_icon SCREENSHOT.png ICON.png SIZE
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top first
    uint8_t* at(int x, int y) { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; }
    const uint8_t* at(int x, int y) const {
        return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))];
    }
};

bool read(const char* file, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file)) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

bool write(const char* file, const Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, file, 0, image.rgb.data(), 0, nullptr) != 0;
}

// A pixel is part of the logo when it is clearly brighter than the black around it; the
// letters' glow joins some of them, so they are told apart by their brighter cores.
constexpr int GLOW = 48;
constexpr int CORE = 128;

bool lit(const Image& image, int x, int y, int threshold) {
    const uint8_t* p = image.at(x, y);
    return std::max({p[0], p[1], p[2]}) > threshold;
}

struct Span {
    int first, last;  // inclusive
};

// The runs of columns (or rows) that hold a pixel above `threshold` within `across`.
std::vector<Span> lit_runs(const Image& image, bool columns, Span across, int threshold) {
    int length = columns ? image.width : image.height;
    std::vector<Span> runs;
    for (int i = 0; i < length; ++i) {
        bool any = false;
        for (int j = across.first; j <= across.last && !any; ++j)
            any = columns ? lit(image, i, j, threshold) : lit(image, j, i, threshold);
        if (!any) continue;
        if (!runs.empty() && runs.back().last == i - 1)
            runs.back().last = i;
        else
            runs.push_back({i, i});
    }
    return runs;
}

void copy(const Image& from, int x0, int y0, int w, int h, Image& to, int x1, int y1) {
    for (int y = 0; y < h; ++y)
        std::memcpy(to.at(x1, y1 + y), from.at(x0, y0 + y), 3 * size_t(w));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon SCREENSHOT.png ICON.png SIZE\n");
        return 2;
    }
    int size = std::atoi(argv[3]);
    Image shot;
    if (size < 16 || size > 1024 || !read(argv[1], shot)) {
        std::fprintf(stderr, "make_icon: cannot read %s (or SIZE is not 16 to 1024)\n", argv[1]);
        return 1;
    }
    std::vector<Span> rows = lit_runs(shot, false, {0, shot.width - 1}, GLOW);
    if (rows.empty()) {
        std::fprintf(stderr, "make_icon: %s shows nothing to make an icon of\n", argv[1]);
        return 1;
    }
    Span band{rows.front().first, rows.back().last};
    std::vector<Span> glow = lit_runs(shot, true, band, GLOW);
    std::vector<Span> letters = lit_runs(shot, true, band, CORE);
    int band_height = band.last - band.first + 1;
    int left = glow.front().first, right = glow.back().last;
    // The logo, as one row or as two of three letters each.
    Image logo;
    const int gap = band_height / 4;
    if (letters.size() == 6) {
        int split = (letters[2].last + letters[3].first + 1) / 2;
        int top = split - left, bottom = right + 1 - split;
        logo.width = std::max(top, bottom);
        logo.height = 2 * band_height + gap;
        logo.rgb.assign(3 * size_t(logo.width) * size_t(logo.height), 0);
        copy(shot, left, band.first, top, band_height, logo, (logo.width - top) / 2, 0);
        copy(shot, split, band.first, bottom, band_height, logo, (logo.width - bottom) / 2,
             band_height + gap);
    } else {
        logo.width = right - left + 1;
        logo.height = band_height;
        logo.rgb.assign(3 * size_t(logo.width) * size_t(logo.height), 0);
        copy(shot, left, band.first, logo.width, band_height, logo, 0, 0);
    }
    // A square with a margin around the logo.
    int side = std::max(logo.width, logo.height) * 9 / 8;
    Image square;
    square.width = square.height = side;
    square.rgb.assign(3 * size_t(side) * size_t(side), 0);
    copy(logo, 0, 0, logo.width, logo.height, square, (side - logo.width) / 2,
         (side - logo.height) / 2);
    // Each icon pixel the mean of the square's pixels it covers.
    Image icon;
    icon.width = icon.height = size;
    icon.rgb.resize(3 * size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int x0 = x * side / size, x1 = std::max(x0 + 1, (x + 1) * side / size);
            int y0 = y * side / size, y1 = std::max(y0 + 1, (y + 1) * side / size);
            unsigned sum[3] = {0, 0, 0}, count = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++count)
                    for (int c = 0; c < 3; ++c) sum[c] += square.at(sx, sy)[c];
            for (int c = 0; c < 3; ++c) icon.at(x, y)[c] = uint8_t(sum[c] / count);
        }
    if (!write(argv[2], icon)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
