// Build step: puts the program-file header in front of a freshly linked image, in place. A
// file that already has a sound header is left as it is, so the step may run again.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/program/program.h"
#include "platform/program/program_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_program_file FILE\n");
        return 2;
    }
    std::filesystem::path file = argv[1];
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "make_program_file: %s cannot be read\n", argv[1]);
        return 1;
    }
    in.close();
    std::span<const uint8_t> image;
    if (pc::has_program_file_magic(bytes)) {
        std::string problem = pc::check_program_file(bytes, pc::PLATFORM_API_VERSION, image);
        if (problem.empty()) return 0;
        std::fprintf(stderr, "make_program_file: %s %s\n", argv[1], problem.c_str());
        return 1;
    }
    std::vector<uint8_t> wrapped = pc::make_program_file(bytes, pc::PLATFORM_API_VERSION);
    std::filesystem::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(wrapped.data()), std::streamsize(wrapped.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "make_program_file: %s cannot be written\n", part.c_str());
            std::filesystem::remove(part);
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(part, file, ec);
    if (ec) {
        std::fprintf(stderr, "make_program_file: %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    return 0;
}
