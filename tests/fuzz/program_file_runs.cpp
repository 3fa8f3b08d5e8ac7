/*
 * Runs one byte string past the header check and, through a file on disk, past the program loader,
 * and aborts the process when the two disagree or a refusal carries no reason. The check works on
 * the bytes in memory and comes first, so its verdict is known before the loader sees the file.
 * The file has one fixed path for the whole process, rewritten by each call that reaches the
 * loader, so calls must not overlap.
 */
#include "tests/fuzz/program_file_runs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

#include "platform/program/program.h"
#include "platform/program/program_file.h"
#include "platform/program/program_loader.h"

namespace fuzzing {

namespace fs = std::filesystem;

namespace {

// Made once and kept to the end of the process (never destroyed, so that the exit hook that
// removes it still has its name).
const fs::path& program_path() {
    static const fs::path* file = [] {
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                         : fs::temp_directory_path();
        std::string pattern = (base / "fuzz-program-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the fuzz drive");
        auto* made = new fs::path(fs::path(pattern) / "program.dat");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(program_path().parent_path(), ignored);
        });
        return made;
    }();
    return *file;
}

}  // namespace

bool load_program_file(const uint8_t* data, size_t size, std::string* refusal,
                       bool map_whole_files) {
    std::span<const uint8_t> image;
    std::string checked = pc::check_program_file(std::span<const uint8_t>(data, size),
                                                 pc::PLATFORM_API_VERSION, image);
    // `refusal` is left as the caller had it on this path.
    if (checked.empty() && !map_whole_files) return true;
    {
        // The block closes the stream, which flushes it, before the loader opens the path;
        // truncating keeps a longer earlier input from leaving its tail.
        std::ofstream out(program_path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    pc::ProgramLoad load = pc::load_program_image(program_path());
    // The loader and the header check alone must agree on every file.
    bool took = load.image != nullptr;
    if (took != checked.empty()) {
        std::fprintf(stderr, "fuzz: the loader %s a file the header check %s (%s)\n",
                     took ? "took" : "refused", took ? "refuses" : "takes",
                     took ? checked.c_str() : load.refusal.c_str());
        std::abort();
    }
    if (!took && load.refusal.empty()) {
        std::fprintf(stderr, "fuzz: a file was refused without a reason\n");
        std::abort();
    }
    if (refusal) *refusal = load.refusal;
    return took;
}

}  // namespace fuzzing
