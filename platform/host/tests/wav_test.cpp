/*
 * Checks the WAV writer byte by byte: the 44-byte header, the samples behind it, and the sizes
 * that are filled in when the recording ends. The small readers below assemble little-endian
 * values themselves, so the expectations do not depend on the host's byte order.
 */
#include "platform/host/wav.h"

#include <gtest/gtest.h>

#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
// Reads a four-character chunk name; it has no terminating zero in the file.
std::string tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

TEST(HostWav, HeaderDescribesStereoSixteenBitAt48kHzAndCountsTheData) {
    testing::TempDrive dir;
    WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.open(dir.path() / "out.wav", error)) << error;
    const int16_t first[] = {1, -1, 32767, -32768};
    // 0x1234 has two different bytes, so a swapped byte order would be noticed.
    const int16_t second[] = {0x1234, -2, 5, 6, 7, 8};
    // Two writes of 2 and 3 frames must join up as 5 frames, 20 bytes of data.
    wav.write(first, 2);
    wav.write(second, 3);
    ASSERT_TRUE(wav.finish(error)) << error;
    EXPECT_EQ(wav.frames_written(), 5u);

    std::vector<uint8_t> b = dir.read("out.wav");
    ASSERT_EQ(b.size(), 44u + 5 * 4);
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size leaves out its own 8-byte start: 64 - 8 = 56 here.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);       // PCM
    EXPECT_EQ(le16(b, 22), 2);       // channels
    EXPECT_EQ(le32(b, 24), 48000u);  // frames per second
    EXPECT_EQ(le32(b, 28), 48000u * 4);
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le16(b, 34), 16);
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le32(b, 40), 5u * 4);
    std::vector<int16_t> samples;
    for (size_t at = 44; at < b.size(); at += 2) samples.push_back(int16_t(le16(b, at)));
    EXPECT_EQ(samples, (std::vector<int16_t>{1, -1, 32767, -32768, 0x1234, -2, 5, 6, 7, 8}));
}

TEST(HostWav, AnEmptyRecordingIsAValidFileAndTheDestructorFinishesIt) {
    testing::TempDrive dir;
    std::string error;
    {
        // The inner scope ends the writer without finish(), so the destructor has to complete the
        // file before it is read.
        WavWriter wav;
        ASSERT_TRUE(wav.open(dir.path() / "empty.wav", error));
    }
    std::vector<uint8_t> b = dir.read("empty.wav");
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(le32(b, 4), 36u);
    EXPECT_EQ(le32(b, 40), 0u);
}

TEST(HostWav, OpenFailsWithOneLine) {
    testing::TempDrive dir;
    WavWriter wav;
    std::string error;
    EXPECT_FALSE(wav.open(dir.path() / "none" / "a.wav", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace pc
