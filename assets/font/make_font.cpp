// Generator: turns the font sheet into the text-mode font ("vga") or the greeting font
// ("greeting"), 4096 bytes each, and refuses to write a font that breaks its rules.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_source.h"
#include "font_sheet.h"

using namespace asset_tools;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_font vga|greeting SHEET.txt OUTPUT.bin\n");
        return 2;
    }
    const std::string kind = argv[1];
    if (kind != "vga" && kind != "greeting") {
        std::fprintf(stderr, "make_font: unknown font kind '%s'\n", argv[1]);
        return 2;
    }
    FontSheet sheet;
    std::string error;
    if (!load_font_sheet(argv[2], sheet, error)) {
        std::fprintf(stderr, "make_font: %s\n", error.c_str());
        return 1;
    }
    // The sheet is checked against the text font's rules whichever kind is asked for, so a missing
    // printable glyph stops the greeting font too.
    std::vector<std::string> problems = check_vga_font(sheet);
    FontBytes font = make_vga_font(sheet);
    if (kind == "greeting") {
        font = make_greeting_font(sheet);
        // These rules are checked on the finished bytes rather than on the sheet, and their
        // problems join those already found.
        std::vector<std::string> more = check_greeting_font(font);
        problems.insert(problems.end(), more.begin(), more.end());
    }
    // All problems are printed before the exit with 1. The output is written further down, so a
    // refused font leaves an earlier output file as it was.
    if (!problems.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "make_font: %s: %s\n", argv[2], problem.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes(font.begin(), font.end());
    if (bytes.size() != FONT_SIZE_BYTES || !write_binary_file(argv[3], bytes, error)) {
        std::fprintf(stderr, "make_font: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
