// Builds the picture that spins over the fire tunnel: a ringed ocean planet with green
// continents and a few sparkling stars, drawn from formulas into a 128 x 128 texture of
// colour numbers 0 (transparent) and 2..15 (shown as palette entries 242..255).
//
// usage: make_picture_texture OUT.bin
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>


namespace {

constexpr int SIZE = 128;
constexpr uint8_t TRANSPARENT = 0;

// The top picture colours form two ramps from dark to light that meet in white (15).
constexpr std::array<uint8_t, 7> OCEAN_RAMP = {14, 12, 10, 8, 5, 3, 15};  // blue
constexpr std::array<uint8_t, 7> LAND_RAMP = {2, 4, 6, 7, 9, 11, 13};     // green
constexpr uint8_t WHITE = 15;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec unit(Vec a) {
    return (1.0 / std::sqrt(dot(a, a))) * a;
}

// Picture space: centre of the texture at the origin, x right, y down, z toward the viewer.
constexpr double PI = 3.14159265358979323846;
constexpr double PLANET_RADIUS = 29.0;
constexpr double RING_INNER = 37.0;
constexpr double RING_OUTER = 59.0;
constexpr double RING_GAP_INNER = 47.0;  // dark division between the two ring bands
constexpr double RING_GAP_OUTER = 49.5;
constexpr double RING_ROLL_DEG = -22.0;        // long axis of the ring's ellipse against the x axis
constexpr double RING_OPEN = 0.34;             // minor / major axis of the ellipse; near side below
const Vec LIGHT = unit({-0.55, -0.65, 0.52});  // from the upper left, in front

struct Ring {
    Vec normal;
};

Ring make_ring() {
    const double roll = RING_ROLL_DEG * PI / 180.0;
    const double tilt = std::acos(RING_OPEN);
    const Vec major = {std::cos(roll), std::sin(roll), 0.0};
    const Vec minor = {-std::sin(roll) * RING_OPEN, std::cos(roll) * RING_OPEN, std::sin(tilt)};
    return {unit(cross(major, minor))};
}

bool in_ring_band(double radius) {
    return radius >= RING_INNER && radius <= RING_OUTER &&
           !(radius > RING_GAP_INNER && radius < RING_GAP_OUTER);
}

// Deterministic value noise for the continents: hashed lattice values, smoothly blended.
double lattice(int x, int y, int z) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFFu) / 65535.0;
}

double value_noise(Vec p) {
    const int x0 = static_cast<int>(std::floor(p.x));
    const int y0 = static_cast<int>(std::floor(p.y));
    const int z0 = static_cast<int>(std::floor(p.z));
    auto fade = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double fx = fade(p.x - x0), fy = fade(p.y - y0), fz = fade(p.z - z0);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    double c[2][2];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            c[dz][dy] = lerp(lattice(x0, y0 + dy, z0 + dz), lattice(x0 + 1, y0 + dy, z0 + dz), fx);
    return lerp(lerp(c[0][0], c[0][1], fy), lerp(c[1][0], c[1][1], fy), fz);
}

double continents(Vec n) {
    double sum = 0.0, weight = 1.0, scale = 2.1, total = 0.0;
    for (int octave = 0; octave < 4; ++octave) {
        sum += weight * value_noise(scale * n + Vec{11.0, 5.0, 7.0});
        total += weight;
        weight *= 0.5;
        scale *= 2.0;
    }
    return sum / total;
}

uint8_t ramp(const std::array<uint8_t, 7>& colours, double brightness) {
    const int level = std::clamp(static_cast<int>(brightness * 7.0), 0, 6);
    return colours[static_cast<std::size_t>(level)];
}

// True when the ray from `p` toward the light passes through the planet.
bool in_planet_shadow(Vec p) {
    const double b = dot(p, LIGHT);
    const double c = dot(p, p) - PLANET_RADIUS * PLANET_RADIUS;
    return b < 0.0 && b * b - c > 0.0;
}

// True when the ray from `p` toward the light crosses the ring's bands.
bool in_ring_shadow(Vec p, const Ring& ring) {
    const double towards = dot(ring.normal, LIGHT);
    if (std::abs(towards) < 1e-9) return false;
    const double t = -dot(ring.normal, p) / towards;
    if (t <= 0.0) return false;
    const Vec hit = p + t * LIGHT;
    return in_ring_band(std::sqrt(dot(hit, hit)));
}

uint8_t planet_colour(double x, double y, const Ring& ring) {
    const double z = std::sqrt(PLANET_RADIUS * PLANET_RADIUS - x * x - y * y);
    const Vec surface = {x, y, z};
    const Vec n = (1.0 / PLANET_RADIUS) * surface;
    double light = std::max(0.0, dot(n, LIGHT));
    if (in_ring_shadow(surface, ring)) light *= 0.35;
    const double brightness = 0.08 + 0.82 * light;

    const double latitude = dot(n, ring.normal);  // the ring lies over the equator
    if (std::abs(latitude) > 0.93) return ramp(LAND_RAMP, 0.45 + 0.55 * brightness);  // ice caps
    if (continents(n) > 0.62) return ramp(LAND_RAMP, brightness);

    const Vec mirror = 2.0 * dot(n, LIGHT) * n - LIGHT;  // sun glint on the sea
    if (light > 0.3 && std::pow(std::max(0.0, mirror.z), 24.0) > 0.55) return WHITE;
    return ramp(OCEAN_RAMP, brightness);
}

uint8_t ring_colour(Vec p) {
    const double radius = std::sqrt(dot(p, p));
    // Two bands: the inner one brightening outward, the outer one fading at its edge.
    double brightness =
        radius < RING_GAP_INNER
            ? 0.55 + 0.45 * (radius - RING_INNER) / (RING_GAP_INNER - RING_INNER)
            : 0.95 - 0.5 * (radius - RING_GAP_OUTER) / (RING_OUTER - RING_GAP_OUTER);
    if (std::fmod(radius, 4.0) < 1.0) brightness -= 0.18;  // fine ringlets
    if (in_planet_shadow(p)) brightness *= 0.3;
    return ramp(LAND_RAMP, brightness);
}

struct Star {
    double x, y, arm;
};
constexpr std::array<Star, 6> STARS = {{{-50, -50, 7.0},
                                        {47, -53, 4.5},
                                        {-55, 40, 4.0},
                                        {52, 50, 6.0},
                                        {-20, -58, 3.0},
                                        {20, 57, 3.5}}};

// Four-pointed sparkle: thin arms along the axes, white at the heart.
uint8_t star_colour(double x, double y) {
    double best = 0.0;
    for (const Star& s : STARS) {
        const double dx = std::abs(x - s.x), dy = std::abs(y - s.y);
        const double along_x = 1.0 - dx / s.arm - 2.5 * dy / s.arm;
        const double along_y = 1.0 - dy / s.arm - 2.5 * dx / s.arm;
        best = std::max({best, along_x, along_y});
    }
    if (best > 0.62) return WHITE;
    if (best > 0.38) return 3;
    if (best > 0.12) return 8;
    return TRANSPARENT;
}

// The picture as the viewer should see it, row by row from the top.
std::vector<uint8_t> draw_picture() {
    const Ring ring = make_ring();
    std::vector<uint8_t> picture(SIZE * SIZE, TRANSPARENT);
    for (int row = 0; row < SIZE; ++row) {
        for (int col = 0; col < SIZE; ++col) {
            const double x = col + 0.5 - SIZE / 2.0;
            const double y = row + 0.5 - SIZE / 2.0;
            const bool on_planet = x * x + y * y < PLANET_RADIUS * PLANET_RADIUS;
            const double planet_z =
                on_planet ? std::sqrt(PLANET_RADIUS * PLANET_RADIUS - x * x - y * y) : 0.0;
            const Vec on_ring = {x, y, -(ring.normal.x * x + ring.normal.y * y) / ring.normal.z};
            const bool ring_seen = in_ring_band(std::sqrt(dot(on_ring, on_ring))) &&
                                   (!on_planet || on_ring.z > planet_z);
            uint8_t colour = TRANSPARENT;
            if (ring_seen)
                colour = ring_colour(on_ring);
            else if (on_planet)
                colour = planet_colour(x, y, ring);
            else
                colour = star_colour(x, y);
            picture[static_cast<std::size_t>(row * SIZE + col)] = colour;
        }
    }
    return picture;
}

// The square maps texel (127, 127) to its top left corner on the screen, so the texture holds
// the picture turned by half a turn.
std::vector<uint8_t> to_texture(const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> texture(picture.size());
    for (int v = 0; v < SIZE; ++v)
        for (int u = 0; u < SIZE; ++u)
            texture[static_cast<std::size_t>(v * SIZE + u)] =
                picture[static_cast<std::size_t>((SIZE - 1 - v) * SIZE + (SIZE - 1 - u))];
    return texture;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "make_picture_texture: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: make_picture_texture OUT.bin");
    const std::vector<uint8_t> picture = draw_picture();
    for (uint8_t value : picture)
        if (value == 1 || value > 15) return fail("colour " + std::to_string(value) + " drawn");

    const std::vector<uint8_t> texture = to_texture(picture);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return fail(std::string("cannot write ") + argv[1]);
    const bool written = std::fwrite(texture.data(), 1, texture.size(), out) == texture.size();
    if (std::fclose(out) != 0 || !written) return fail(std::string("cannot write ") + argv[1]);

    std::printf("picture_texture: %zu bytes\n", texture.size());
    return 0;
}
