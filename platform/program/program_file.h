// The outside of a program file: a fixed header in front of the loadable image, so that DOS
// can tell a damaged, cut or foreign file from a program before any of it is mapped. The
// header names its format, the machine version the image was built for, the image's size and
// a SHA-256 of the image; every byte of the file is covered by one of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pc {

inline constexpr char PROGRAM_FILE_MAGIC[8] = {'V', 'X', 'P', 'R', 'O', 'G', '\r', '\n'};
inline constexpr uint32_t PROGRAM_FILE_FORMAT = 1;
inline constexpr size_t PROGRAM_FILE_HEADER_BYTES = 64;
// No program of this machine comes near it; a bigger file is refused before it is read.
inline constexpr uint64_t PROGRAM_FILE_LARGEST_IMAGE = 64ull << 20;

using Sha256 = std::array<uint8_t, 32>;
Sha256 sha256(std::span<const uint8_t> bytes);

// The header, little-endian on disk:
//   0 magic[8]  8 format u32  12 header bytes u32  16 machine version u32  20 zero u32
//  24 image bytes u64  32 SHA-256 of the image [32]
struct ProgramFileHeader {
    uint32_t format = PROGRAM_FILE_FORMAT;
    uint32_t machine_version = 0;
    uint64_t image_bytes = 0;
    Sha256 digest{};
};

// The file's bytes for an image built for `machine_version`.
std::vector<uint8_t> make_program_file(std::span<const uint8_t> image, uint32_t machine_version);

// Whether the first bytes of a file are a program file's header (the rest unchecked).
bool has_program_file_magic(std::span<const uint8_t> start);

// Checks a whole file. On success fills `image` with where the loadable image lies in `file`
// and returns an empty string; otherwise the reason the file is refused, as a clause that
// follows the file's name ("is cut short: ...").
std::string check_program_file(std::span<const uint8_t> file, uint32_t machine_version,
                               std::span<const uint8_t>& image);

}  // namespace pc
