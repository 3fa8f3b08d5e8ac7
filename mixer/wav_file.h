// A 48 kHz 16-bit stereo WAV file written as the frames come; the header's sizes are filled
// in by finish(). Kept here so that the headless tools need nothing of the host layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mixer {

class WavFile {
  public:
    static constexpr uint32_t RATE_HZ = 48000;
    static constexpr uint16_t CHANNELS = 2;
    static constexpr uint16_t BITS_PER_SAMPLE = 16;

    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool open(const std::string& path);
    void write(const int16_t* left_right, size_t frames);
    // False when anything could not be written.
    bool finish();
    uint64_t frames() const { return frames_; }

  private:
    void write_header();

    std::FILE* file_ = nullptr;
    uint64_t frames_ = 0;
    bool failed_ = false;
};

}  // namespace mixer
