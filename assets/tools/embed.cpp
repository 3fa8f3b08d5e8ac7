// Turns a binary file into a C++ source that defines the bytes as a constant array, so that
// the assets a build generates are carried inside the program image.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: embed INPUT OUTPUT.cpp NAMESPACE SYMBOL\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "embed: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "embed: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "#include <cstddef>\nnamespace %s {\n", argv[3]);
    std::fprintf(out, "extern const unsigned char %s[];\nextern const std::size_t %s_size;\n",
                 argv[4], argv[4]);
    std::fprintf(out, "const unsigned char %s[%zu] = {", argv[4], bytes.empty() ? 1 : bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", (i % 24) ? "" : "\n", bytes[i]);
    std::fprintf(out, "\n};\nconst std::size_t %s_size = %zu;\n}\n", argv[4], bytes.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
