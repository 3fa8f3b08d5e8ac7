// Generator: turns heading.txt into the 35 characters of the sound menu's heading line.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_source.h"
#include "heading_text.h"

// Exits with 2 for a wrong argument count and 1 for any later failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_heading SOURCE.txt OUTPUT.bin\n");
        return 2;
    }
    std::string text, error;
    launcher_assets::HeadingSource source;
    if (!asset_tools::read_text_file(argv[1], text, error) ||
        !launcher_assets::parse_heading_source(text, source, error)) {
        std::fprintf(stderr, "make_heading: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // The rules are checked before the output is opened, so a refused heading leaves an existing
    // output file untouched. All broken rules are printed, not just the first.
    std::vector<std::string> problems = launcher_assets::check_heading(source);
    if (!problems.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "make_heading: %s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    const std::string heading = launcher_assets::compose_heading(source);
    // The bytes are the bare characters, with no terminator or newline: exactly 35, as
    // check_heading has just ensured.
    if (!asset_tools::write_binary_file(
            argv[2], std::vector<uint8_t>(heading.begin(), heading.end()), error)) {
        std::fprintf(stderr, "make_heading: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
