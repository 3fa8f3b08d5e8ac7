/*
 * Records 16-bit stereo sound as a WAV file. open() writes a header for zero frames to reserve its
 * place, write() appends samples behind it, and finish() goes back to write the header again with
 * the real sizes. A write error is remembered in failed_ and reported by finish().
 */
#include "platform/host/wav.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace pc {

namespace {
void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
void put32(uint8_t* at, uint32_t value) {
    put16(at, uint16_t(value));
    put16(at + 2, uint16_t(value >> 16));
}
}  // namespace

WavWriter::~WavWriter() {
    std::string ignored;
    finish(ignored);
}

bool WavWriter::open(const std::filesystem::path& file, std::string& error) {
    // A recording still open is completed first, so one writer can make several files in turn.
    std::string ignored;
    finish(ignored);
    file_ = std::fopen(file.c_str(), "wb");
    if (!file_) {
        error = "cannot create " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    path_ = file;
    frames_ = 0;
    failed_ = false;
    if (!write_header(0)) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool WavWriter::write_header(uint64_t frames) {
    // A frame takes 4 bytes, so 5 frames give 20 data bytes and a RIFF size of 36 + 20 = 56.
    uint32_t data_bytes = uint32_t(frames * CHANNELS * (BITS_PER_SAMPLE / 8));
    std::array<uint8_t, HEADER_BYTES> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], HEADER_BYTES - 8 + data_bytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);  // PCM format block
    put16(&h[20], 1);   // PCM
    put16(&h[22], CHANNELS);
    put32(&h[24], RATE_HZ);
    put32(&h[28], RATE_HZ * CHANNELS * (BITS_PER_SAMPLE / 8));
    put16(&h[32], uint16_t(CHANNELS * (BITS_PER_SAMPLE / 8)));
    put16(&h[34], BITS_PER_SAMPLE);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], data_bytes);
    return std::fseek(file_, 0, SEEK_SET) == 0 &&
           std::fwrite(h.data(), 1, h.size(), file_) == h.size();
}

void WavWriter::write(const int16_t* left_right, size_t frames) {
    if (!file_ || failed_) return;
    // Frames beyond MAX_FRAMES are dropped, which bounds the sizes the header has to hold.
    if (frames > MAX_FRAMES - frames_) frames = size_t(MAX_FRAMES - frames_);
    // WAV samples are little-endian whatever the host is.
    bytes_.resize(frames * 4);
    for (size_t i = 0; i < frames * 2; ++i) put16(&bytes_[2 * i], uint16_t(left_right[i]));
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) failed_ = true;
    frames_ += frames;
}

bool WavWriter::finish(std::string& error) {
    if (!file_) return true;
    bool ok = !failed_ && write_header(frames_);
    // The close stands first in the condition so that it happens even after a failed write.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) error = "cannot write " + path_.string();
    return ok;
}

}  // namespace pc
