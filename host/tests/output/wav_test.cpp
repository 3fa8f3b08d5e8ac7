/*
 * Drives WavWriter against real files, a full pipe of calls from open through write to finish or
 * abandon, and reads the bytes back. The sound comes from a fixed formula, is handed over in
 * pieces of changing size and is compared with sample bytes built separately, while the header
 * fields are checked on their own. During writing the new sound lies in a part file beside the
 * target, and the target's name is taken over only at the end. Destruction and the clean-up
 * finisher for signals are further ways in which a recording can end.
 */
#include "host/core/sound/wav.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/cleanup.h"
#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

// Puts the number together byte by byte, so it does not depend on the byte order of the host. The
// offsets are not checked, so callers first assert that the file is long enough. The cast before
// the shift by 24 keeps a high byte out of the sign bit of an int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
// The four letters have no terminating zero in the file, so the string is made from a range of
// exactly four bytes.
std::string tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

TEST(HostWav, HeaderDescribesStereoSixteenBitAt48kHzAndCountsTheData) {
    testing::TempDrive dir;
    WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.open(dir.path() / "out.wav", error)) << error;
    const int16_t first[] = {1, -1, 32767, -32768};
    // 0x1234 has two different bytes, so swapped bytes would show. The two extreme values before
    // it check that nothing is clipped or loses its sign.
    const int16_t second[] = {0x1234, -2, 5, 6, 7, 8};
    wav.write(first, 2);
    wav.write(second, 3);
    ASSERT_TRUE(wav.finish(error)) << error;
    EXPECT_EQ(wav.frames_written(), 5u);

    std::vector<uint8_t> b = dir.read("out.wav");
    ASSERT_EQ(b.size(), 44u + 5 * 4);
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size leaves out its own eight bytes: the file has 44 + 5 * 4 = 64 bytes, so the
    // field holds 56.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);       // PCM
    EXPECT_EQ(le16(b, 22), 2);       // channels
    EXPECT_EQ(le32(b, 24), 48000u);  // frames per second
    // One stereo frame takes 4 bytes, so a second takes 192,000. The next field is that same frame
    // size.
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
        // No finish is called; leaving the scope must complete the header and give the file its
        // name before it is read.
        WavWriter wav;
        ASSERT_TRUE(wav.open(dir.path() / "empty.wav", error));
    }
    std::vector<uint8_t> b = dir.read("empty.wav");
    ASSERT_EQ(b.size(), 44u);
    // With no sound the 44 header bytes remain, less the 8 that the field does not count.
    EXPECT_EQ(le32(b, 4), 36u);
    EXPECT_EQ(le32(b, 40), 0u);
}

// Frames that fill the writer's buffer many times over, in pieces of every size.
std::vector<int16_t> long_sound(size_t frames) {
    std::vector<int16_t> samples(frames * 2);
    // The product wraps round in 16 bits, and the slow i / 3 term keeps the pattern from simply
    // repeating after 65536 samples. A block that is lost, doubled or moved therefore shows up in
    // the comparison.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7919 + i / 3);
    return samples;
}

// The first 44 bytes are zeros that only hold the header's place, so callers compare from offset
// 44 and check the header fields by themselves.
std::vector<uint8_t> expected_file(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(44);
    for (int16_t sample : samples) {
        // The low byte goes first, as WAV wants it. The cast to uint16_t makes the shift of a
        // negative sample well defined.
        b.push_back(uint8_t(uint16_t(sample)));
        b.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return b;
}

// An empty sound never enters the loop, so the writer then gets no write call at all.
void write_in_pieces(WavWriter& wav, const std::vector<int16_t>& samples) {
    size_t frame = 0, piece = 1;
    while (frame < samples.size() / 2) {
        const size_t n = std::min(piece, samples.size() / 2 - frame);
        wav.write(samples.data() + 2 * frame, n);
        frame += n;
        // The pieces grow as 1, 4, 13, 40 and so on up to 29524, then fall back to 8573 because of
        // the remainder. The added 1 keeps a piece from being zero, which would make the loop
        // endless.
        piece = piece * 3 % 40'000 + 1;
    }
}

TEST(HostWav, LongSoundInPiecesOfEverySizeReachesTheFileWhole) {
    testing::TempDrive dir;
    // After 78,574 frames the next piece would be 37,161, so min cuts it to the 21,429 that are
    // left and the sound ends in the middle of a piece.
    const std::vector<int16_t> samples = long_sound(100'003);
    WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.open(dir.path() / "long.wav", error)) << error;
    write_in_pieces(wav, samples);
    ASSERT_TRUE(wav.finish(error)) << error;
    std::vector<uint8_t> b = dir.read("long.wav");
    std::vector<uint8_t> expected = expected_file(samples);
    ASSERT_EQ(b.size(), expected.size());
    EXPECT_EQ(le32(b, 40), 100'003u * 4);
    // The lengths were asserted equal above, which this three-iterator form of equal depends on.
    EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), expected.begin() + 44));
}

// A file of that name is written over: afterwards it holds the new sound alone, whether it
// was longer or shorter before.
TEST(HostWav, AnExistingFileHoldsOnlyTheNewSound) {
    testing::TempDrive dir;
    // before counts bytes and now counts frames of 4 bytes. 70,000 bytes against 3 frames, a file
    // of 56 bytes, is the shrinking case; 60,000 frames take 240,044 bytes and outgrow even the
    // largest earlier file. 10 bytes are less than a header.
    for (size_t before : {size_t(0), size_t(10), size_t(70'000), size_t(150'000)}) {
        for (size_t now : {size_t(0), size_t(3), size_t(60'000), size_t(120'000)}) {
            const std::string name = "again.wav";
            dir.write(name, std::vector<uint8_t>(before, 0xA5));
            const std::vector<int16_t> samples = long_sound(now);
            WavWriter wav;
            std::string error;
            ASSERT_TRUE(wav.open(dir.path() / name, error)) << error;
            write_in_pieces(wav, samples);
            ASSERT_TRUE(wav.finish(error)) << error;
            std::vector<uint8_t> b = dir.read(name);
            ASSERT_EQ(b.size(), 44 + now * 4) << before << " bytes before, " << now << " frames";
            EXPECT_EQ(le32(b, 4), b.size() - 8);
            EXPECT_EQ(le32(b, 40), now * 4);
            std::vector<uint8_t> expected = expected_file(samples);
            EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), expected.begin() + 44))
                << before << " bytes before, " << now << " frames";
        }
    }
}

// The sound sent to a pipe: its header cannot be written again at the end, which is told,
// but the pipe is not removed as a file that went wrong would be.
TEST(HostWav, APipeWhoseHeaderCannotBeRewrittenIsNotRemoved) {
    testing::TempDrive dir;
    const std::filesystem::path fifo = dir.path() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first and without blocking, as writer and reader share one thread:
    // a plain open of a pipe for writing waits for a reader, and a write without one raises
    // SIGPIPE.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.open(fifo, error)) << error;
    const int16_t frames[] = {1, 2, 3, 4};
    wav.write(frames, 2);
    // A pipe cannot seek, so the sizes in the header cannot be filled in and finish has to fail,
    // although the sound itself went out.
    EXPECT_FALSE(wav.finish(error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(error.find("removed"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    uint8_t got[64];
    // 52 bytes are the header and two frames. The buffer has room for 64, so a second header sent
    // after the sound would be noticed.
    EXPECT_EQ(::read(reader, got, sizeof got), ssize_t(44 + 2 * 4));
    ::close(reader);
}

// The new sound goes beside the file until it is whole: the file that was there stays as it
// was while the run goes on, and for good when the writer gives up.
TEST(HostWav, AnEarlierFileStaysUntilTheNewOneIsWholeOrForGoodWhenAbandoned) {
    testing::TempDrive dir;
    const std::vector<uint8_t> earlier(5000, 0x5A);
    const std::vector<int16_t> samples = long_sound(30'000);
    for (bool abandoned : {false, true}) {
        // Writes the earlier file afresh for each round, because the first round replaces it.
        dir.write("s.wav", earlier);
        WavWriter wav;
        std::string error;
        ASSERT_TRUE(wav.open(dir.path() / "s.wav", error)) << error;
        write_in_pieces(wav, samples);
        // Checked before finish or abandon: the sound so far must have gone to the part file only.
        EXPECT_EQ(dir.read("s.wav"), earlier);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"s.wav", "s.wav.part"}));
        if (abandoned) {
            wav.abandon();
            EXPECT_EQ(dir.read("s.wav"), earlier);
        } else {
            ASSERT_TRUE(wav.finish(error)) << error;
            std::vector<uint8_t> b = dir.read("s.wav"), expected = expected_file(samples);
            ASSERT_EQ(b.size(), expected.size());
            EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), expected.begin() + 44));
        }
        EXPECT_EQ(dir.names(), std::vector<std::string>{"s.wav"});
    }
}

// What a second stop signal does to a WAV being written: the finisher, async-signal-safe,
// gives it a header for exactly the whole frames that reached the disk and its name.
TEST(HostWav, AForcedEndLeavesAHeaderThatMatchesTheWholeFramesOnDisk) {
    testing::TempDrive dir;
    WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.open(dir.path() / "s.wav", error)) << error;
    const std::vector<int16_t> samples = long_sound(40'000);  // more than the buffer holds
    write_in_pieces(wav, samples);
    // The finisher fills in a pointer to the path of each file it kept and returns their number,
    // so the array needs room for FINISHERS entries.
    const char* kept[cleanup::FINISHERS];
    ASSERT_EQ(cleanup::finish_all_from_signal(kept), 1u);
    EXPECT_EQ(std::string(kept[0]), (dir.path() / "s.wav").string());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"s.wav"});
    std::vector<uint8_t> b = dir.read("s.wav");
    ASSERT_GT(b.size(), 44u + 4u);
    // The finisher must drop a frame that is only partly on the disk, so the sound is a multiple
    // of 4 bytes.
    EXPECT_EQ((b.size() - 44) % 4, 0u);
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    std::vector<uint8_t> expected = expected_file(samples);
    // Sound still in the writer's buffer may be missing, so the file is compared with the
    // beginning of the expected bytes and its length is not fixed.
    EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), expected.begin() + 44));
    // The file already has its final name, so giving up now must not take it away.
    wav.abandon();  // the process would have ended here
    EXPECT_EQ(dir.names(), std::vector<std::string>{"s.wav"});
}

TEST(HostWav, OpenFailsWithOneLine) {
    testing::TempDrive dir;
    WavWriter wav;
    std::string error;
    // The directory "none" is not there, and the writer is not expected to create it.
    EXPECT_FALSE(wav.open(dir.path() / "none" / "a.wav", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace pc
