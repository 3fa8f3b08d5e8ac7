// The page's options come from its address: ?keys=2251&dsp=2.01&nosb=1 become the machine's
// own options (--keys, --sb-dsp, --no-sb), so they mean and check exactly what they do on the
// command line. test=1,30,60 runs the machine headless and as fast as it goes, puts the
// picture of each of those virtual times on the canvas in turn and stops at the last;
// digest=30 adds a SHA-256 of the sound's first 30 seconds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/virtual_time.h"

namespace pc {

struct WebOptions {
    // For parse_host_options, program name first.
    std::vector<std::string> machine_arguments;
    bool test = false;
    std::vector<VirtualTime> test_pictures;  // sorted, no repeats
    std::optional<VirtualTime> digest_length;
    // Where a test run stops: the last picture or the end of the digested sound.
    VirtualTime test_end() const;
};

struct WebOptionsResult {
    std::optional<WebOptions> options;
    std::string error;  // one line naming the parameter at fault
};

// `query` is the address's search part, with or without its leading '?'.
WebOptionsResult parse_web_query(std::string_view query, std::string_view program_name);

// %XX escapes and '+' for a space, as forms and browsers write them; empty when an escape is
// broken.
std::optional<std::string> decode_query_component(std::string_view text);

}  // namespace pc
