// Generator: turns greeting_list.txt into the stored greeting list and refuses a list that
// breaks its figures.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_source.h"
#include "greeting_list_text.h"

// Exit codes are 2 for a wrong argument count and 1 for any later failure. Parsing, checking and
// encoding happen in memory, and the output is written last.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_greeting_list SOURCE.txt OUTPUT.bin\n");
        return 2;
    }
    std::string text, error;
    if (!asset_tools::read_text_file(argv[1], text, error)) {
        std::fprintf(stderr, "make_greeting_list: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> entries = intro_assets::parse_greeting_source(text);
    std::vector<std::string> problems = intro_assets::check_greeting_entries(entries);
    // Encoding must wait for this test: the rules keep 00h and 01h out of the entries, where they
    // would be taken for ending bytes when the list is read back.
    if (!problems.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "make_greeting_list: %s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes = intro_assets::encode_greeting_list(entries);
    if (bytes.size() != intro_assets::GREETING_LIST_SIZE_BYTES ||
        !asset_tools::write_binary_file(argv[2], bytes, error)) {
        std::fprintf(stderr, "make_greeting_list: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
