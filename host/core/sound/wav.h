// The sound of a run as a WAV file: 16-bit stereo PCM at 48 kHz, streamed as it comes, the
// sizes in the header written when the file is finished. When the file cannot take all of
// it (a full disk), the header says how much it really holds. An existing file is written
// over in place and cut to the new length when finished, so that the file system keeps its
// blocks and pages rather than freeing them all at the open and taking them back write by
// write (and, for a file emptied by the open, flushing it to the disk at the close).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pc {

class WavWriter {
  public:
    static constexpr uint32_t RATE_HZ = 48000;
    static constexpr uint16_t CHANNELS = 2;
    static constexpr uint16_t BITS_PER_SAMPLE = 16;
    static constexpr uint32_t HEADER_BYTES = 44;
    // The RIFF sizes are 32 bits; frames past that are dropped (over six hours of sound).
    static constexpr uint64_t MAX_FRAMES = (0xFFFFFFFFull - HEADER_BYTES) / 4;

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file with a header for no frames yet.
    bool open(const std::filesystem::path& file, std::string& error);
    // Appends frames of interleaved left, right samples.
    void write(const int16_t* left_right, size_t frames);
    // Writes the final sizes into the header and closes the file. False when not all the
    // sound reached the file: `error` then says how much did, or that no file is left.
    bool finish(std::string& error);

    bool is_open() const { return fd_ >= 0; }
    // Frames given to write() / frames that reached the file so far.
    uint64_t frames_written() const { return frames_; }
    uint64_t frames_on_disk() const;

  private:
    void append(const uint8_t* bytes, size_t count);
    bool flush();
    bool discard();

    int fd_ = -1;
    std::filesystem::path path_;
    std::vector<uint8_t> buffer_;  // little-endian bytes on their way to the file
    size_t buffered_ = 0;          // how many of them are in it
    uint64_t frames_ = 0;
    uint64_t bytes_on_disk_ = 0;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace pc
