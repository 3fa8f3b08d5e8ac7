// Writes the seed modules of the fuzz targets into a directory.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fuzz/seed_modules.h"

namespace {

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that could not be opened leaves the stream failed, so the result is false for it too.
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    bool ok = true;
    // A failed write clears ok, but the loop still goes on to the remaining seeds.
    for (const auto& [name, spec] : fuzzing::seed_modules())
        ok &= write(std::string(argv[1]) + "/" + name, spec.file_bytes());
    return ok ? 0 : 1;
}
