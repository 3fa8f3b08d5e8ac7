/*
 * Streams sound through a 64 KiB buffer into a file whose header is first written for no frames
 * and rewritten at the end from the bytes that really arrived. write() has an effect only after a
 * successful open(); finish() or abandon() ends the file, and the destructor finishes one still
 * open. The first write error stays in error_ and stops further output until the next open().
 * bytes_on_disk_ is shared with a signal finisher, which completes the file without the part still
 * in the buffer.
 */
#include "host/core/sound/wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/core/cleanup.h"

namespace pc {

namespace {

constexpr size_t BUFFER_BYTES = 64 * 1024;
constexpr uint32_t FRAME_BYTES = WavWriter::CHANNELS * (WavWriter::BITS_PER_SAMPLE / 8);

void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
void put32(uint8_t* at, uint32_t value) {
    put16(at, uint16_t(value));
    put16(at + 2, uint16_t(value >> 16));
}

// The RIFF size leaves out its own first 8 bytes, so it is the data size plus 36: one second,
// 48000 frames, gives 192000 and 192036. Both fit 32 bits because write() stops at MAX_FRAMES.
std::array<uint8_t, WavWriter::HEADER_BYTES> header_for(uint64_t frames) {
    uint32_t data_bytes = uint32_t(frames * FRAME_BYTES);
    std::array<uint8_t, WavWriter::HEADER_BYTES> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], WavWriter::HEADER_BYTES - 8 + data_bytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);  // PCM format block
    put16(&h[20], 1);   // PCM
    put16(&h[22], WavWriter::CHANNELS);
    put32(&h[24], WavWriter::RATE_HZ);
    put32(&h[28], WavWriter::RATE_HZ * FRAME_BYTES);
    put16(&h[32], uint16_t(FRAME_BYTES));
    put16(&h[34], WavWriter::BITS_PER_SAMPLE);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], data_bytes);
    return h;
}

// Writes all of it unless the file refuses; returns how many bytes went.
size_t write_fully(int fd, const uint8_t* bytes, size_t count, int& error) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing without failing sets no errno; it counts as a full disk,
            // since trying again could loop forever.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    return done;
}

}  // namespace

WavWriter::~WavWriter() {
    std::string ignored;
    finish(ignored);
}

bool WavWriter::open(const std::filesystem::path& file, std::string& error) {
    std::string ignored;
    finish(ignored);
    struct stat status {};
    // A name that does not exist yet counts as a regular file and so gets the .part detour.
    const bool special = ::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    target_ = file;
    path_ = file;
    if (!special) path_ += ".part";
    // At most 1023 bytes pass, which leaves room for the terminating zero. path_ is never shorter
    // than target_, so this one check covers both copies below.
    if (path_.native().size() >= sizeof path_text_) {
        error = "cannot create " + file.string() + ": the name is too long";
        return false;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (special ? 0 : O_TRUNC), 0666);
    if (fd_ < 0) {
        error = "cannot create " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    std::memcpy(path_text_, path_.c_str(), path_.native().size() + 1);
    std::memcpy(target_text_, target_.c_str(), target_.native().size() + 1);
    frames_ = 0;
    bytes_on_disk_ = 0;
    error_ = 0;
    buffer_.resize(BUFFER_BYTES);
    buffered_ = 0;
    auto header = header_for(0);
    append(header.data(), header.size());
    // Flushing the empty header at once makes a file that refuses data fail here, and gives the
    // finisher a header on disk to rewrite.
    if (!flush()) {
        error = "cannot write " + file.string() + ": " + std::strerror(error_);
        discard();
        return false;
    }
    // Registered last, when the descriptor, both fixed names and the header are ready for a signal
    // to use.
    cleanup::add_finisher(&WavWriter::finish_from_signal, this);
    return true;
}

// Works from the fixed names, the atomic count and direct system calls, and leaves the buffer
// alone, since the signal may have come in the middle of append(). Returns the name the sound is
// left under, or null when there is none.
const char* WavWriter::finish_from_signal(void* writer) {
    auto& w = *static_cast<WavWriter*>(writer);
    int fd = w.fd_;
    if (fd < 0) return nullptr;
    uint64_t on_disk = w.bytes_on_disk_.load();
    if (on_disk < HEADER_BYTES) {
        if (std::strcmp(w.path_text_, w.target_text_) != 0) ::unlink(w.path_text_);
        return nullptr;
    }
    // A frame cut in half is dropped: 1047 bytes on disk hold 250 whole frames, and the file is
    // cut to 1044.
    uint64_t kept = (on_disk - HEADER_BYTES) / FRAME_BYTES;
    // A pipe cannot be cut or rewritten; what it took is all it gets.
    if (::ftruncate(fd, off_t(HEADER_BYTES + kept * FRAME_BYTES)) == 0) {
        auto header = header_for(kept);
        ssize_t ignored = ::pwrite(fd, header.data(), header.size(), 0);
        (void)ignored;
    }
    // Equal names mean the target was written directly and needs no rename. If the rename fails,
    // the sound stays under the .part name, and that name is returned.
    if (std::strcmp(w.path_text_, w.target_text_) != 0 &&
        ::rename(w.path_text_, w.target_text_) != 0)
        return w.path_text_;
    return w.target_text_;
}

void WavWriter::forget_finisher() {
    cleanup::remove_finisher(&WavWriter::finish_from_signal, this);
}

void WavWriter::abandon() {
    if (fd_ < 0) return;
    // The finisher goes before the descriptor closes; a signal in between could otherwise still
    // rename the abandoned sound over the target.
    forget_finisher();
    ::close(fd_);
    fd_ = -1;
    if (path_ != target_) ::unlink(path_.c_str());
}

void WavWriter::write(const int16_t* left_right, size_t frames) {
    if (fd_ < 0 || error_) return;
    // frames_ never exceeds MAX_FRAMES, so this subtraction cannot wrap, as adding a huge `frames`
    // first could.
    if (frames > MAX_FRAMES - frames_) frames = size_t(MAX_FRAMES - frames_);
    frames_ += frames;
    // WAV samples are little-endian whatever the host is.
    if constexpr (std::endian::native == std::endian::little) {
        append(reinterpret_cast<const uint8_t*>(left_right), frames * FRAME_BYTES);
    } else {
        for (size_t i = 0; i < frames * CHANNELS; ++i) {
            uint8_t sample[2];
            put16(sample, uint16_t(left_right[i]));
            append(sample, 2);
        }
    }
}

// Whole buffers go to the file as they fill.
void WavWriter::append(const uint8_t* bytes, size_t count) {
    while (count > 0 && !error_) {
        // buffered_ is below BUFFER_BYTES here, because a full buffer is flushed at once; each
        // round therefore copies at least one byte.
        const size_t piece = std::min(count, BUFFER_BYTES - buffered_);
        std::memcpy(buffer_.data() + buffered_, bytes, piece);
        buffered_ += piece;
        bytes += piece;
        count -= piece;
        if (buffered_ == BUFFER_BYTES) flush();
    }
}

bool WavWriter::flush() {
    if (buffered_ == 0 || error_) return !error_;
    // Bytes that went out before an error are counted too, so that finish() knows what the file
    // really holds.
    bytes_on_disk_ += write_fully(fd_, buffer_.data(), buffered_, error_);
    buffered_ = 0;
    return !error_;
}

uint64_t WavWriter::frames_on_disk() const {
    return bytes_on_disk_ < HEADER_BYTES ? 0 : (bytes_on_disk_ - HEADER_BYTES) / FRAME_BYTES;
}

// Only a file of our own making is removed: a pipe or a device such as /dev/null that the
// sound was sent to stays where it is.
bool WavWriter::discard() {
    forget_finisher();
    struct stat status {};
    // The type is asked through the descriptor, so this must come before the close.
    const bool regular = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd_);
    fd_ = -1;
    return regular && ::unlink(path_.c_str()) == 0;
}

// After a failed write the file keeps the whole frames that reached it, and its header says
// so: a file that looks whole is whole. When not even that can be done, no file is left.
bool WavWriter::finish(std::string& error) {
    // With no file open this succeeds, which lets the destructor run after an explicit finish().
    if (fd_ < 0) return true;
    flush();
    uint64_t kept = frames_on_disk();
    bool header_ok = bytes_on_disk_ >= HEADER_BYTES &&
                     ::ftruncate(fd_, off_t(HEADER_BYTES + kept * FRAME_BYTES)) == 0;
    auto header = header_for(kept);
    header_ok =
        header_ok && ::pwrite(fd_, header.data(), header.size(), 0) == ssize_t(header.size());
    if (!header_ok) {
        int reason = error_ ? error_ : errno;
        const bool removed = discard();
        error = "cannot write " + target_.string() + ": " + std::strerror(reason) +
                (removed ? "; file removed" : "");
        return false;
    }
    forget_finisher();
    bool closed = ::close(fd_) == 0;
    fd_ = -1;
    int rename_error = 0;
    if (path_ != target_ && ::rename(path_.c_str(), target_.c_str()) != 0) {
        // Saved at once, because the unlink below may change errno.
        rename_error = errno;
        ::unlink(path_.c_str());
    }
    if (rename_error) {
        error = "cannot write " + target_.string() + ": " + std::strerror(rename_error) +
                "; file removed";
        return false;
    }
    // From here on the file is in place under its own name, perhaps shortened: 72000 frames kept
    // are reported as 1.500 s. A failed close() alone is reported as EIO.
    if (!error_ && closed) return true;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", double(kept) / RATE_HZ);
    error = "cannot write " + target_.string() + ": " + std::strerror(error_ ? error_ : EIO) +
            "; it holds the first " + seconds + " s of the sound";
    return false;
}

}  // namespace pc
