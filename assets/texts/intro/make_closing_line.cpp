// Generator: turns closing_line.txt into the 58 bytes of the closing line, after checking it
// against the heading's title and group and against the last greeting.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_source.h"
#include "closing_line_text.h"
#include "greeting_list_text.h"

namespace {

// Reports the failure itself, so the caller just has to pick the exit code.
bool read_or_report(const char* path, std::string& text) {
    std::string error;
    if (asset_tools::read_text_file(path, text, error)) return true;
    std::fprintf(stderr, "make_closing_line: %s\n", error.c_str());
    return false;
}

}  // namespace

// Returns 2 for a wrong argument count, 1 for input that can't be read, parsed or accepted or
// output that can't be written, and 0 on success. The output file isn't touched until all the
// checks have passed.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: make_closing_line SOURCE.txt GREETINGS.txt HEADING.txt OUTPUT.bin\n");
        return 2;
    }
    std::string source_text, greeting_text, heading_text, error;
    if (!read_or_report(argv[1], source_text) || !read_or_report(argv[2], greeting_text) ||
        !read_or_report(argv[3], heading_text))
        return 1;
    intro_assets::ClosingLineSource source;
    if (!intro_assets::parse_closing_line_source(source_text, source, error)) {
        std::fprintf(stderr, "make_closing_line: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    intro_assets::HeadingParts heading;
    if (!intro_assets::parse_heading_parts(heading_text, heading, error)) {
        std::fprintf(stderr, "make_closing_line: %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    std::vector<std::string> greetings = intro_assets::parse_greeting_source(greeting_text);
    // back() is undefined on an empty vector, so an empty list yields an empty string for the
    // check to compare. The greeting list's own rules are not run here.
    const std::string last_greeting = greetings.empty() ? std::string() : greetings.back();
    std::vector<std::string> problems =
        intro_assets::check_closing_line(source, heading, last_greeting);
    if (!problems.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "make_closing_line: %s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    // The characters are stored as they stand, with no ending byte added, so the file is as long
    // as the checked line.
    std::vector<uint8_t> bytes(source.line.begin(), source.line.end());
    if (!asset_tools::write_binary_file(argv[4], bytes, error)) {
        std::fprintf(stderr, "make_closing_line: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
