/*
 * Turns a page address's query into the argument list and settings of a run, and turns key batches
 * back into replay text. parse_web_query cuts the query into name=value pairs, decodes each half,
 * and either appends machine arguments at once or fills a WebOptions field through the list
 * parsers. The first fault ends parsing with a message and no options. Start and pause wait until
 * the loop is over, because they depend on each other and on whether this is a test run.
 */
#include "host/web/web_options.h"

#include <algorithm>

#include "host/core/options/options.h"

namespace pc {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An empty text gives one empty part, and "a,,b" gives "a", "" and "b", so callers must deal with
// empty items. The parts are views into the text, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool parse_times(std::string_view list, std::vector<VirtualTime>& times) {
    for (std::string_view item : split(list, ',')) {
        std::optional<VirtualTime> t = parse_seconds(item);
        if (!t) return false;
        times.push_back(*t);
    }
    // test_end reads only the last element, so the list must be sorted; 30,1,30 becomes 1,30. A
    // second test parameter adds to the same list.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return true;
}

// "1250:02.82,2400:03"
bool parse_replay(std::string_view list, std::vector<KeyBatch>& batches) {
    for (std::string_view item : split(list, ',')) {
        size_t colon = item.find(':');
        if (colon == std::string_view::npos || colon == 0) return false;
        uint64_t ms = 0;
        for (char c : item.substr(0, colon)) {
            if (c < '0' || c > '9' || ms > UINT64_MAX / PS_PER_MS / 10) return false;
            ms = ms * 10 + uint64_t(c - '0');
        }
        KeyBatch batch{ms * PS_PER_MS, {}};
        // "1250:" still yields one empty code, which fails the length test, so a batch never has
        // zero codes.
        for (std::string_view code : split(item.substr(colon + 1), '.')) {
            if (code.size() != 2 || hex_digit(code[0]) < 0 || hex_digit(code[1]) < 0)
                return false;
            batch.codes.push_back(uint8_t(hex_digit(code[0]) * 16 + hex_digit(code[1])));
        }
        // Equal times are accepted; only a step back in time is refused, also across repeated
        // replay parameters.
        if (!batches.empty() && batch.at < batches.back().at) return false;
        batches.push_back(std::move(batch));
    }
    return true;
}

// A bare name such as "nosb" counts as on; values other than these, "0" or "yes" alike, mean off
// without an error.
bool is_on(std::string_view value) {
    return value.empty() || value == "1" || value == "true";
}

}  // namespace

VirtualTime WebOptions::test_end() const {
    VirtualTime end = test_pictures.empty() ? 0 : test_pictures.back();
    // With pictures at 1 and 30 s and a 60 s digest, the run ends at 60 s.
    return digest_length ? std::max(end, *digest_length) : end;
}

std::string replay_text(const std::vector<KeyBatch>& batches) {
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (const KeyBatch& batch : batches) {
        if (!text.empty()) text += ',';
        // The division drops any fraction of a millisecond, so only batches at whole milliseconds
        // survive the round trip through parse_replay.
        text += std::to_string(batch.at / PS_PER_MS) + ':';
        for (size_t i = 0; i < batch.codes.size(); ++i) {
            if (i) text += '.';
            text += HEX[batch.codes[i] >> 4];
            text += HEX[batch.codes[i] & 15];
        }
    }
    return text;
}

std::optional<std::string> decode_query_component(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
            if (high < 0 || low < 0) return std::nullopt;
            out += char(high * 16 + low);
            // Skips the two digits; the loop's own increment passes the '%'.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

WebOptionsResult parse_web_query(std::string_view query, std::string_view program_name) {
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    WebOptions options;
    std::string start_at;
    bool paused = false;
    options.machine_arguments.emplace_back(program_name);
    auto fail = [](std::string message) { return WebOptionsResult{std::nullopt, message}; };
    for (std::string_view pair : split(query, '&')) {
        if (pair.empty()) continue;
        size_t equals = pair.find('=');
        // Decoding comes after the cuts at '&' and the first '=', so an escaped %26 or %3D stays
        // part of its value.
        std::optional<std::string> name = decode_query_component(pair.substr(0, equals));
        std::optional<std::string> value = decode_query_component(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!name || !value) return fail("broken %-escape in \"" + std::string(pair) + "\"");
        std::vector<std::string>& args = options.machine_arguments;
        if (*name == "keys") {
            args.insert(args.end(), {"--keys", *value});
        } else if (*name == "dsp") {
            args.insert(args.end(), {"--sb-dsp", *value});
        } else if (*name == "nosb") {
            if (is_on(*value)) args.emplace_back("--no-sb");
        } else if (*name == "test") {
            options.test = true;
            if (!parse_times(*value, options.test_pictures))
                return fail("test: a comma-separated list of seconds, such as 1,30,60");
        } else if (*name == "digest") {
            // A digest alone is enough to make a test run.
            options.test = true;
            std::optional<VirtualTime> length = parse_seconds(*value);
            if (!length || *length == 0) return fail("digest: a number of seconds, such as 30");
            options.digest_length = length;
        } else if (*name == "t") {
            if (!parse_seconds(*value)) return fail("t: a number of seconds, such as 40");
            start_at = *value;
        } else if (*name == "pause") {
            paused = is_on(*value);
        } else if (*name == "replay") {
            if (!parse_replay(*value, options.replay))
                return fail("replay: times in milliseconds with key codes, such as 1250:02.82");
        } else {
            return fail("unknown parameter \"" + *name +
                        "\" (keys, dsp, nosb, t, pause, replay, test, digest)");
        }
    }
    std::vector<std::string>& args = options.machine_arguments;
    if (options.test) {
        args.emplace_back("--headless");
    } else {
        if (!start_at.empty()) args.insert(args.end(), {"--start-at", start_at});
        // A pause without a start time stands still at 0; with t=40 both options get 40.
        if (paused) args.insert(args.end(), {"--pause-at", start_at.empty() ? "0" : start_at});
    }
    return WebOptionsResult{std::move(options), {}};
}

}  // namespace pc
