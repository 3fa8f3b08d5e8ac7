// Builds the tube's reflection map: a round highlight in the blue and blue-white ramps
// (colours 128..189). The tube looks the map up at its rotated normals' x and y plus 64, so
// the centre is what a surface facing the viewer reflects.
//
// usage: make_reflection_map OUT.bin
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>


namespace {

constexpr int SIZE = 128;
constexpr double CENTRE = 64.0;
constexpr uint8_t FLOOR_COLOUR = 128;  // black end of the blue ramp
constexpr int UNSAMPLED_EDGE = 2;      // normals never reach the last two rows and columns

// Colour = FLOOR + a broad sky glow + a tight hot spot, both Gaussian in the distance d from
// the centre. The glow is fitted through about 163 at d = 15, 145 at d = 60 and 135 in the
// corners; the hot spot lifts the centre to 188 and has all but vanished at d = 15.
constexpr double GLOW_HEIGHT = 36.7;
constexpr double GLOW_WIDTH = 68.4;
constexpr double SPOT_HEIGHT = 23.3;
constexpr double SPOT_WIDTH = 7.0;

uint8_t highlight(int u, int v) {
    if (u >= SIZE - UNSAMPLED_EDGE || v >= SIZE - UNSAMPLED_EDGE) return FLOOR_COLOUR;
    const double d = std::hypot(u - CENTRE, v - CENTRE);
    const double glow = GLOW_HEIGHT * std::exp(-(d / GLOW_WIDTH) * (d / GLOW_WIDTH));
    const double spot = SPOT_HEIGHT * std::exp(-(d / SPOT_WIDTH) * (d / SPOT_WIDTH));
    const long colour = std::lround(FLOOR_COLOUR + glow + spot);
    return static_cast<uint8_t>(std::clamp<long>(colour, 128, 189));
}

int fail(const std::string& why) {
    std::fprintf(stderr, "make_reflection_map: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: make_reflection_map OUT.bin");
    std::vector<uint8_t> map(SIZE * SIZE);
    for (int v = 0; v < SIZE; ++v)
        for (int u = 0; u < SIZE; ++u)
            map[static_cast<std::size_t>(v * SIZE + u)] = highlight(u, v);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return fail(std::string("cannot write ") + argv[1]);
    const bool written = std::fwrite(map.data(), 1, map.size(), out) == map.size();
    if (std::fclose(out) != 0 || !written) return fail(std::string("cannot write ") + argv[1]);

    std::printf("reflection_map: %zu bytes, centre %u, d=15 %u, d=60 %u, corner %u\n", map.size(),
                map[64 * SIZE + 64], map[64 * SIZE + 79], map[64 * SIZE + 4], map[0]);
    return 0;
}
