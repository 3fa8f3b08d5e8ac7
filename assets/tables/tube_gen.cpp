// Builds the tube mesh from its description (tube_description.txt) and writes it as bytes:
// 288 vertices then 288 normals, each three signed bytes x, y, z, whole numbers.
//
// Every ring is ring 0 carried along the closed centre curve: the frame of ring 0 is moved
// from ring to ring by the smallest turn that takes one curve direction to the next, the
// twist that this collects over the whole loop is spread evenly over the rings so that the
// last ring meets ring 0 again, and the shape is scaled to the ring's mean radius. Rounding
// to whole numbers is done per ring by a small search that keeps the rounded ring's centre
// and mean radius those of the description and every vertex inside the box.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int RINGS = 36;
constexpr int RING_VERTICES = 8;
constexpr int VERTICES = RINGS * RING_VERTICES;

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec a) {
    return std::sqrt(dot(a, a));
}
Vec unit(Vec a) {
    return a * (1.0 / length(a));
}

struct Matrix {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
Vec operator*(const Matrix& r, Vec v) {
    return {r.m[0][0] * v.x + r.m[0][1] * v.y + r.m[0][2] * v.z,
            r.m[1][0] * v.x + r.m[1][1] * v.y + r.m[1][2] * v.z,
            r.m[2][0] * v.x + r.m[2][1] * v.y + r.m[2][2] * v.z};
}
Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = 0;
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
        }
    return r;
}

// Turn by `angle` about the unit `axis` (Rodrigues).
Matrix turn_about(Vec axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    Matrix r;
    r.m[0][0] = t * x * x + c;
    r.m[0][1] = t * x * y - s * z;
    r.m[0][2] = t * x * z + s * y;
    r.m[1][0] = t * x * y + s * z;
    r.m[1][1] = t * y * y + c;
    r.m[1][2] = t * y * z - s * x;
    r.m[2][0] = t * x * z - s * y;
    r.m[2][1] = t * y * z + s * x;
    r.m[2][2] = t * z * z + c;
    return r;
}

// The smallest turn that takes unit a onto unit b.
Matrix turn_between(Vec a, Vec b) {
    const Vec axis = cross(a, b);
    const double s = length(axis);
    if (s < 1e-12) return Matrix{};
    return turn_about(axis * (1.0 / s), std::atan2(s, dot(a, b)));
}

struct Description {
    std::array<Vec, RINGS> centres{};
    std::array<double, RINGS> radii{};
    std::vector<Vec> ring0_vertices;
    std::vector<Vec> ring0_normals;  // as stored: x and y negated
    double box[3][2] = {};
    double normal_target = 0, normal_min = 0, normal_max = 0;
};

bool read_description(const char* path, Description& d) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    int rings_read = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "ring") {
            int r;
            Vec c;
            double radius;
            words >> r >> c.x >> c.y >> c.z >> radius;
            if (!words || r < 0 || r >= RINGS) return false;
            d.centres[r] = c;
            d.radii[r] = radius;
            ++rings_read;
        } else if (key == "vertex" || key == "normal") {
            Vec v;
            words >> v.x >> v.y >> v.z;
            if (!words) return false;
            (key == "vertex" ? d.ring0_vertices : d.ring0_normals).push_back(v);
        } else if (key == "bounds") {
            for (auto& axis : d.box) words >> axis[0] >> axis[1];
            if (!words) return false;
        } else if (key == "normal_length") {
            words >> d.normal_target >> d.normal_min >> d.normal_max;
            if (!words) return false;
        } else {
            return false;
        }
    }
    return rings_read == RINGS && d.ring0_vertices.size() == RING_VERTICES &&
           d.ring0_normals.size() == RING_VERTICES;
}

using Ring = std::array<Vec, RING_VERTICES>;

Vec ring_centre(const Ring& ring) {
    Vec c;
    for (const Vec& v : ring) c = c + v;
    return c * (1.0 / RING_VERTICES);
}

double ring_radius(const Ring& ring) {
    const Vec c = ring_centre(ring);
    double sum = 0;
    for (const Vec& v : ring) sum += length(v - c);
    return sum / RING_VERTICES;
}

bool inside_box(const Description& d, Vec v) {
    return v.x >= d.box[0][0] && v.x <= d.box[0][1] && v.y >= d.box[1][0] && v.y <= d.box[1][1] &&
           v.z >= d.box[2][0] && v.z <= d.box[2][1];
}

// The description's values are rounded: the centre to whole numbers, the radius to tenths.
bool matches_description(const Description& d, int r, const Ring& ring) {
    const Vec c = ring_centre(ring) - d.centres[r];
    if (std::fabs(c.x) >= 0.5 || std::fabs(c.y) >= 0.5 || std::fabs(c.z) >= 0.5) return false;
    if (std::fabs(ring_radius(ring) - d.radii[r]) >= 0.05) return false;
    for (const Vec& v : ring)
        if (!inside_box(d, v)) return false;
    return true;
}

Vec round_vec(Vec v) {
    return {std::round(v.x), std::round(v.y), std::round(v.z)};
}

// The whole-number ring nearest to the carried shape that still matches the description.
bool place_ring(const Description& d, int r, const Ring& shape, Ring& out) {
    double best = 1e30;
    bool found = false;
    for (int k = -40; k <= 40; ++k) {
        const double scale = 1.0 + k * 0.0025;
        for (int sx = -4; sx <= 4; ++sx)
            for (int sy = -4; sy <= 4; ++sy)
                for (int sz = -4; sz <= 4; ++sz) {
                    const Vec shift{sx * 0.1, sy * 0.1, sz * 0.1};
                    Ring ring;
                    for (int j = 0; j < RING_VERTICES; ++j)
                        ring[j] = round_vec(d.centres[r] + shift + shape[j] * scale);
                    if (!matches_description(d, r, ring)) continue;
                    double cost = 0;
                    for (int j = 0; j < RING_VERTICES; ++j) {
                        const Vec e = ring[j] - (d.centres[r] + shape[j]);
                        cost += dot(e, e);
                    }
                    if (cost < best) {
                        best = cost;
                        out = ring;
                        found = true;
                    }
                }
    }
    return found;
}

// Whole-number normal along `direction` whose length is nearest the target.
bool round_normal(const Description& d, Vec direction, Vec& out) {
    const Vec ideal = unit(direction) * d.normal_target;
    const Vec low{std::floor(ideal.x), std::floor(ideal.y), std::floor(ideal.z)};
    double best = 1e30;
    for (int bits = 0; bits < 8; ++bits) {
        const Vec n{low.x + (bits & 1), low.y + ((bits >> 1) & 1), low.z + ((bits >> 2) & 1)};
        const double miss = std::fabs(length(n) - d.normal_target) + 0.01 * length(n - ideal);
        if (miss < best) {
            best = miss;
            out = n;
        }
    }
    const double l = length(out);
    return l >= d.normal_min && l <= d.normal_max;
}

Vec unstored(Vec n) {
    return {-n.x, -n.y, n.z};
}

// The roll of each ring about the curve: the even share that undoes the loop's twist (plus
// whole turns), and two smooth harmonics that are 0 at ring 0 so that ring 0 keeps its
// stored place.
struct Roll {
    int turns = 0;
    double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
};

constexpr double PI = 3.14159265358979323846;

double roll_at(const Roll& roll, double twist, int r) {
    const double phi = 2 * PI * r / RINGS;
    return -(twist + 2 * PI * roll.turns) * r / RINGS + roll.a1 * std::sin(phi) +
           roll.b1 * (1 - std::cos(phi)) + roll.a2 * std::sin(2 * phi) +
           roll.b2 * (1 - std::cos(2 * phi));
}

// The smoothest roll (least change from ring to ring) whose rings, before rounding, keep a
// margin of 0.6 inside the box.
bool choose_roll(const Description& d, const std::array<Vec, RINGS>& tangent,
                 const std::array<Matrix, RINGS + 1>& carry, double twist, const Ring& ring0,
                 Vec centre0, double radius0, Roll& best_roll) {
    // Each offset split into its part along the curve and two parts across it, carried.
    struct Parts {
        Vec along, across, side;
    };
    std::array<std::array<Parts, RING_VERTICES>, RINGS> parts;
    for (int r = 0; r < RINGS; ++r)
        for (int j = 0; j < RING_VERTICES; ++j) {
            const Vec o = (ring0[j] - centre0) * (d.radii[r] / radius0);
            const Vec along = tangent[0] * dot(o, tangent[0]);
            const Vec across_part = o - along;
            parts[r][j] = {carry[r] * along, carry[r] * across_part,
                           carry[r] * cross(tangent[0], across_part)};
        }
    const double margin = 0.6;
    auto fits = [&](const Roll& roll) {
        for (int r = 1; r < RINGS; ++r) {
            const double a = roll_at(roll, twist, r), c = std::cos(a), s = std::sin(a);
            for (const Parts& p : parts[r]) {
                const Vec v = d.centres[r] + p.along + p.across * c + p.side * s;
                if (v.x < d.box[0][0] + margin || v.x > d.box[0][1] - margin ||
                    v.y < d.box[1][0] + margin || v.y > d.box[1][1] - margin ||
                    v.z < d.box[2][0] + margin || v.z > d.box[2][1] - margin)
                    return false;
            }
        }
        return true;
    };
    auto roughness = [&](const Roll& roll) {
        double sum = 0;
        for (int r = 0; r < RINGS; ++r) {
            const double step = roll_at(roll, twist, r + 1) - roll_at(roll, twist, r);
            sum += step * step;
        }
        return sum;
    };
    double best = 1e30;
    for (int turns = -1; turns <= 1; ++turns)
        for (int i1 = -12; i1 <= 12; ++i1)
            for (int k1 = -12; k1 <= 12; ++k1)
                for (int i2 = -6; i2 <= 6; ++i2)
                    for (int k2 = -6; k2 <= 6; ++k2) {
                        const Roll roll{turns, i1 * PI / 12, k1 * PI / 12, i2 * PI / 12,
                                        k2 * PI / 12};
                        const double rough = roughness(roll);
                        if (rough >= best || !fits(roll)) continue;
                        best = rough;
                        best_roll = roll;
                    }
    return best < 1e30;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tube_gen DESCRIPTION OUTPUT\n");
        return 2;
    }
    Description d;
    if (!read_description(argv[1], d)) {
        std::fprintf(stderr, "tube_gen: cannot read %s\n", argv[1]);
        return 1;
    }

    // Direction of the centre curve at each ring, from its two neighbours.
    std::array<Vec, RINGS> tangent;
    for (int r = 0; r < RINGS; ++r)
        tangent[r] = unit(d.centres[(r + 1) % RINGS] - d.centres[(r + RINGS - 1) % RINGS]);

    // Carry ring 0's frame around the loop; the twist it collects is taken out again by the
    // roll (below), which also turns each ring's long axis so that the tube fits its box.
    std::array<Matrix, RINGS + 1> carry;
    for (int r = 1; r <= RINGS; ++r)
        carry[r] = turn_between(tangent[r - 1], tangent[r % RINGS]) * carry[r - 1];
    const Vec across = unit(cross(tangent[0], Vec{0, 0, 1}));
    const Vec back = carry[RINGS] * across;
    const double twist = std::atan2(dot(tangent[0], cross(across, back)), dot(across, back));

    Ring ring0;
    for (int j = 0; j < RING_VERTICES; ++j) ring0[j] = d.ring0_vertices[j];
    const Vec centre0 = ring_centre(ring0);
    const double radius0 = ring_radius(ring0);

    Roll roll;
    if (!choose_roll(d, tangent, carry, twist, ring0, centre0, radius0, roll)) {
        std::fprintf(stderr, "tube_gen: no roll of the rings fits the box\n");
        return 1;
    }

    std::array<Ring, RINGS> rings;
    std::array<Ring, RINGS> normals;  // true directions (not negated)
    for (int r = 0; r < RINGS; ++r) {
        const Matrix frame = carry[r] * turn_about(tangent[0], roll_at(roll, twist, r));
        Ring shape;
        for (int j = 0; j < RING_VERTICES; ++j) {
            shape[j] = frame * (ring0[j] - centre0) * (d.radii[r] / radius0);
            if (!round_normal(d, frame * unstored(d.ring0_normals[j]), normals[r][j])) {
                std::fprintf(stderr, "tube_gen: no normal for ring %d vertex %d\n", r, j);
                return 1;
            }
        }
        if (r == 0) {
            rings[0] = ring0;
            for (int j = 0; j < RING_VERTICES; ++j) normals[0][j] = unstored(d.ring0_normals[j]);
        } else if (!place_ring(d, r, shape, rings[r])) {
            std::fprintf(stderr, "tube_gen: ring %d cannot match its description\n", r);
            return 1;
        }
    }

    std::vector<int8_t> bytes;
    for (const Ring& ring : rings)
        for (const Vec& v : ring)
            for (double c : {v.x, v.y, v.z}) bytes.push_back(static_cast<int8_t>(c));
    for (const Ring& ring : normals)
        for (const Vec& n : ring)
            for (double c : {-n.x, -n.y, n.z}) bytes.push_back(static_cast<int8_t>(c));
    if (bytes.size() != 2 * VERTICES * 3) return 1;

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "tube_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
