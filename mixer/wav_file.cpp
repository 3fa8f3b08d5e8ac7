/*
 * Streams 16-bit stereo PCM to disk behind a 44-byte header that is written twice: open puts one
 * down for zero frames to hold the space, and finish seeks back and overwrites it with the final
 * count. In between, write appends frames and counts them. A failed write only sets failed_, so a
 * caller may stream on and learn the result from finish.
 */
#include "mixer/wav_file.h"

#include <bit>
#include <vector>

namespace mixer {

namespace {

constexpr uint32_t HEADER_BYTES = 44;
constexpr uint32_t BYTES_PER_FRAME = WavFile::CHANNELS * WavFile::BITS_PER_SAMPLE / 8;
// The RIFF sizes are 32 bits.
constexpr uint64_t MAX_FRAMES = (0xFFFFFFFFull - HEADER_BYTES) / BYTES_PER_FRAME;

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

void put_tag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

WavFile::~WavFile() {
    if (file_) finish();
}

bool WavFile::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    frames_ = 0;
    failed_ = false;
    write_header();
    return !failed_;
}

void WavFile::write_header() {
    // Fits 32 bits because write stops the count at MAX_FRAMES. 100 frames give 400 data bytes and
    // a RIFF size of 436, which leaves out the RIFF tag and the size field itself.
    const uint32_t data_bytes = uint32_t(frames_ * BYTES_PER_FRAME);
    std::vector<uint8_t> h;
    put_tag(h, "RIFF");
    put32(h, HEADER_BYTES - 8 + data_bytes);
    put_tag(h, "WAVE");
    put_tag(h, "fmt ");
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, CHANNELS);
    put32(h, RATE_HZ);
    put32(h, RATE_HZ * BYTES_PER_FRAME);
    put16(h, BYTES_PER_FRAME);
    put16(h, BITS_PER_SAMPLE);
    put_tag(h, "data");
    put32(h, data_bytes);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) failed_ = true;
}

void WavFile::write(const int16_t* left_right, size_t frames) {
    if (!file_) return;
    // At the limit, frames that no longer fit are dropped. The subtraction cannot wrap, since
    // frames_ never passes MAX_FRAMES.
    if (frames_ + frames > MAX_FRAMES) frames = size_t(MAX_FRAMES - frames_);
    const size_t samples = frames * CHANNELS;
    if constexpr (std::endian::native == std::endian::little) {
        // The file's byte order already.
        if (std::fwrite(left_right, sizeof(int16_t), samples, file_) != samples) failed_ = true;
    } else {
        std::vector<uint8_t> bytes;
        bytes.reserve(samples * 2);
        for (size_t i = 0; i < samples; ++i) put16(bytes, uint16_t(left_right[i]));
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    }
    frames_ += frames;
}

bool WavFile::finish() {
    // With no file open, as after an earlier finish, the stored result is given again.
    if (!file_) return !failed_;
    if (std::fseek(file_, 0, SEEK_SET) != 0) failed_ = true;
    write_header();
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace mixer
