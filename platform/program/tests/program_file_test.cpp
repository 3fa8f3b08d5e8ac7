// The program-file header: every byte of a file is covered, so a cut, a flipped bit, a file
// for another machine version or a foreign file is refused with its reason before anything
// of it would be mapped.
#include "platform/program/program_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hex(const pc::Sha256& digest) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += DIGITS[b >> 4];
        text += DIGITS[b & 15];
    }
    return text;
}

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(ProgramFile, Sha256MatchesTheStandardsExamples) {
    struct Case {
        std::string input, digest;
    };
    const std::vector<Case> cases{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(pc::sha256(bytes_of(c.input))), c.digest);
}

TEST(ProgramFile, AWholeFileGivesItsImage) {
    std::vector<uint8_t> image = bytes_of(
        "\x7F"
        "ELF and the rest of an image");
    std::vector<uint8_t> file = pc::make_program_file(image, 3);
    ASSERT_EQ(file.size(), pc::PROGRAM_FILE_HEADER_BYTES + image.size());
    std::span<const uint8_t> found;
    EXPECT_EQ(pc::check_program_file(file, 3, found), "");
    EXPECT_EQ(std::vector<uint8_t>(found.begin(), found.end()), image);
}

TEST(ProgramFile, EveryFlippedBitAndEveryCutIsRefused) {
    std::vector<uint8_t> image(300);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> file = pc::make_program_file(image, 3);
    std::span<const uint8_t> found;
    for (size_t at = 0; at < file.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> flipped = file;
            flipped[at] ^= uint8_t(1 << bit);
            EXPECT_NE(pc::check_program_file(flipped, 3, found), "") << at << " bit " << bit;
        }
    for (size_t length = 0; length < file.size(); ++length) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(length));
        EXPECT_NE(pc::check_program_file(cut, 3, found), "") << length;
    }
    std::vector<uint8_t> longer = file;
    longer.push_back(0);
    EXPECT_EQ(pc::check_program_file(longer, 3, found),
              "is damaged: it has 1 bytes more than its header gives");
}

TEST(ProgramFile, EachRefusalSaysWhy) {
    const std::vector<uint8_t> file = pc::make_program_file(std::vector<uint8_t>(100, 9), 3);
    std::span<const uint8_t> found;
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t machine_version;
        std::string reason;
    };
    std::vector<uint8_t> flipped = file;
    flipped[120] ^= 1;
    std::vector<uint8_t> huge = file;
    huge[31] = 1;  // an image size beyond any program
    const std::vector<Case> cases{
        {bytes_of("\x7F"
                  "ELF...."),
         3, "is not a program file of this machine"},
        {std::vector<uint8_t>(file.begin(), file.begin() + 20), 3,
         "is damaged: it is cut short inside its header (20 bytes)"},
        {std::vector<uint8_t>(file.begin(), file.end() - 10), 3,
         "is damaged: it is cut short (154 of 164 bytes)"},
        {file, 4, "was built for version 3 of this machine, which is version 4"},
        {flipped, 3, "is damaged: its contents do not match their digest"},
        {huge, 3, "is damaged: its header gives an image of 72057594037928036 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::check_program_file(c.bytes, c.machine_version, found), c.reason);
}

}  // namespace
