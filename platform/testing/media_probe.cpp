/*
 * Runs a shell command, collects its whole output, and turns ffprobe's flat listing into a map
 * with keys such as video.width or format.duration. A pipe that cannot be opened gives the same
 * empty result as a command that prints nothing.
 */
#include "platform/testing/media_probe.h"

#include <cstdio>

namespace pc::testing {

std::vector<uint8_t> command_bytes(const std::string& command) {
    std::vector<uint8_t> bytes;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    pclose(pipe);
    return bytes;
}

std::string command_text(const std::string& command) {
    std::vector<uint8_t> bytes = command_bytes(command);
    return std::string(bytes.begin(), bytes.end());
}

std::map<std::string, std::string> probe_media(const std::filesystem::path& file) {
    std::string text = command_text(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,duration,"
        "start_time,sample_rate,channels:format=duration -of flat '" +
        file.string() + "' 2>/dev/null");
    // Lines like streams.stream.0.codec_name="h264" and format.duration="6.304000".
    std::map<std::string, std::string> type_of, values;
    // Held back until every line is read, because a stream's codec_type may come after other
    // fields that need it for their key.
    std::vector<std::pair<std::string, std::string>> fields;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without a newline this lands one past the text's size, which ends the
        // loop.
        start = end + 1;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        // The last dot parts owner from name: streams.stream.0.width gives streams.stream.0 and
        // width.
        size_t dot = key.rfind('.');
        if (dot == std::string::npos) continue;
        if (key.substr(dot + 1) == "codec_type") type_of[key.substr(0, dot)] = value;
        fields.emplace_back(key, value);
    }
    for (const auto& [key, value] : fields) {
        size_t dot = key.rfind('.');
        std::string owner = key.substr(0, dot), name = key.substr(dot + 1);
        // The format has no type and keeps its own prefix. Streams are renamed by type, so with
        // two audio streams the later one's values replace the earlier one's; a stream of unknown
        // type is left out.
        if (owner == "format")
            values["format." + name] = value;
        else if (type_of.count(owner) && name != "codec_type")
            values[type_of[owner] + "." + name] = value;
    }
    return values;
}

}  // namespace pc::testing
