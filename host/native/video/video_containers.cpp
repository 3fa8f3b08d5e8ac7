/*
 * Supplies the container details that the rest of the video module builds on. A table turns a
 * container into the muxer and codec names that FFmpeg looks up, and a helper turns FFmpeg's error
 * codes into text. The tag writer works on a finished, closed PNG: it reads the whole file into
 * memory, splices the text chunks in and writes the file anew.
 */
#include "host/native/video/video_containers.h"

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/error.h>
}

#include <cstring>
#include <fstream>
#include <iterator>

namespace pc {

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

ContainerSpec spec_of(VideoContainer container) {
    switch (container) {
        case VideoContainer::MATROSKA:
            return {"matroska", "libx264", "aac", "Matroska"};
        case VideoContainer::WEBM:
            return {"webm", "libvpx-vp9", "libopus", "WebM"};
        case VideoContainer::APNG:
            return {"apng", "apng", nullptr, "animated PNG"};
        case VideoContainer::MP4:
            break;
    }
    return {"mp4", "libx264", "aac", "MP4"};
}

bool add_png_text(const std::filesystem::path& file,
                  const std::vector<std::pair<std::string, std::string>>& texts,
                  std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // 33 bytes. The check below tests the size first, so the look at byte 12, the chunk type after
    // signature and length, stays inside the buffer.
    constexpr size_t HEADER_END = 8 + 8 + 13 + 4;  // signature, IHDR chunk
    if (bytes.size() < HEADER_END || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        error = "cannot write " + file.string() + ": not a PNG";
        return false;
    }
    std::vector<char> chunks;
    for (const auto& [keyword, text] : texts) {
        if (text.empty()) continue;
        // The zero byte ends the keyword. "Title" with "Demo" makes 5 + 1 + 4 = 10 bytes, and that
        // is the length written: the chunk type is not counted.
        std::string data = keyword + '\0' + text;
        uint32_t length = uint32_t(data.size());
        std::string chunk = "tEXt" + data;
        // The checksum covers type and data but not the length. PNG wants it started from all ones
        // and inverted at the end.
        uint32_t crc = ~av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), ~0u,
                               reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        for (int shift : {24, 16, 8, 0}) chunks.push_back(char(length >> shift));
        chunks.insert(chunks.end(), chunk.begin(), chunk.end());
        for (int shift : {24, 16, 8, 0}) chunks.push_back(char(crc >> shift));
    }
    bytes.insert(bytes.begin() + long(HEADER_END), chunks.begin(), chunks.end());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), long(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace pc
