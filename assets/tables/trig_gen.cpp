// Writes the stored sine tables as a C++ source: SIN_DEG and COS_DEG (one entry per whole
// degree) and the stored first quarter of SINE_1024, each entry round(f x 65536).
//
// The values are computed in long double and the program refuses to write a table if any
// entry lies so close to a rounding boundary that the host's sine could tip it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr long double PI = 3.141592653589793238462643383279502884L;
constexpr long double ONE = 65536.0L;

bool stored(long double value, std::vector<int32_t>& table) {
    const long double scaled = value * ONE;
    const long double fraction = scaled - std::floor(scaled);
    // The only rational sines of these angles are 0, 1/2 and 1, whole numbers once scaled, so
    // no entry truly sits on a half: a fraction this close to one would mean the host's sine
    // cannot be trusted to round it.
    if (std::fabs(fraction - 0.5L) < 1e-6L) return false;
    table.push_back(static_cast<int32_t>(std::llround(scaled)));
    return true;
}

void write_table(std::FILE* out, const char* name, const std::vector<int32_t>& table) {
    std::fprintf(out, "const Fixed16 %s[%zu] = {", name, table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        std::fprintf(out, "%s%d,", (i % 10) ? " " : "\n    ", table[i]);
    std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trig_gen OUTPUT.cpp\n");
        return 2;
    }
    std::vector<int32_t> sin_deg, cos_deg, sine_quarter;
    bool ok = true;
    for (int i = 0; i < 360; ++i) {
        const long double angle = PI * i / 180.0L;
        ok = ok && stored(std::sin(angle), sin_deg) && stored(std::cos(angle), cos_deg);
    }
    for (int i = 0; i < 256; ++i)
        ok = ok && stored(std::sin(2.0L * PI * i / 1024.0L), sine_quarter);
    if (!ok) {
        std::fprintf(stderr, "trig_gen: an entry lies on a rounding boundary\n");
        return 1;
    }

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "trig_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Made by trig_gen at build time: round(sin x 65536) and round(cos x 65536).\n"
                 "#include \"effects/fixed.h\"\n\nnamespace effects {\n\n");
    write_table(out, "SIN_DEG", sin_deg);
    write_table(out, "COS_DEG", cos_deg);
    write_table(out, "SINE_1024_STORED", sine_quarter);
    std::fprintf(out, "}  // namespace effects\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
