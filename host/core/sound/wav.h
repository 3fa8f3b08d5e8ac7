// The sound of a run as a WAV file: 16-bit stereo PCM at 48 kHz, streamed as it comes, the
// sizes in the header written when the file is finished. When the file cannot take all of
// it (a full disk), the header says how much it really holds. The sound goes to NAME.part
// beside the file and is renamed over it when finished, so that a file that was there stays
// as it was until its replacement is whole, and a writer that gives up (abandon()) leaves it
// untouched. A forced end by a signal still finishes it (cleanup.h's finishers): the header
// then matches the whole frames that reached the file. A name that is not a regular file (a
// pipe, /dev/null) is written directly.
#pragma once

#include <atomic>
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

    // Creates the file (NAME.part) with a header for no frames yet.
    bool open(const std::filesystem::path& file, std::string& error);
    // Appends frames of interleaved left, right samples.
    void write(const int16_t* left_right, size_t frames);
    // Writes the final sizes into the header and closes the file. False when not all the
    // sound reached the file: `error` then says how much did, or that no file is left.
    bool finish(std::string& error);
    // Gives up on the file: what was written goes, and a file that was there stays as it was.
    void abandon();

    bool is_open() const { return fd_ >= 0; }
    // Frames given to write() / frames that reached the file so far.
    uint64_t frames_written() const { return frames_; }
    uint64_t frames_on_disk() const;

  private:
    void append(const uint8_t* bytes, size_t count);
    bool flush();
    bool discard();
    void forget_finisher();
    // For a forced end: the header for what is on the disk, and the rename. Async-signal-safe.
    static const char* finish_from_signal(void* writer);

    int fd_ = -1;
    std::filesystem::path path_;    // where the bytes go: NAME.part, or NAME itself
    std::filesystem::path target_;  // NAME
    // The two names again in fixed storage, for the signal handler.
    char path_text_[1024] = {};
    char target_text_[1024] = {};
    std::vector<uint8_t> buffer_;  // little-endian bytes on their way to the file
    size_t buffered_ = 0;          // how many of them are in it
    uint64_t frames_ = 0;
    std::atomic<uint64_t> bytes_on_disk_{0};
    int error_ = 0;  // errno of the first failed write
};

}  // namespace pc
