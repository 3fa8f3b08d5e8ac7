// The page's options come from its address: ?keys=2251&dsp=2.01&nosb=1 become the machine's
// own options (--keys, --sb-dsp, --no-sb), so they mean and check exactly what they do on the
// command line. test=1,30,60 runs the machine headless and as fast as it goes, puts the
// picture of each of those virtual times on the canvas in turn and stops at the last;
// digest=30 adds a SHA-256 of the sound's first 30 seconds. The player's own: t=40 starts at
// 40 s (--start-at) and pause=1 stands still there (--pause-at); replay=1250:02.82,2400:03
// gives those set-1 codes (hex, '.' between) at those virtual milliseconds, as the keys
// of an earlier run were given, so that a seek back or a shared link replays that run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/viewer/controller.h"
#include "platform/machine/virtual_time.h"

namespace pc {

struct WebOptions {
    // For parse_host_options, program name first.
    std::vector<std::string> machine_arguments;
    bool test = false;
    std::vector<VirtualTime> test_pictures;  // sorted, no repeats
    std::optional<VirtualTime> digest_length;
    std::vector<KeyBatch> replay;  // in time order
    // Where a test run stops: the last picture or the end of the digested sound.
    VirtualTime test_end() const;
};

struct WebOptionsResult {
    std::optional<WebOptions> options;
    std::string error;  // one line naming the parameter at fault
};

// `query` is the address's search part, with or without its leading '?'.
WebOptionsResult parse_web_query(std::string_view query, std::string_view program_name);

// The replay= value of these batches (each at a whole millisecond).
std::string replay_text(const std::vector<KeyBatch>& batches);

// %XX escapes and '+' for a space, as forms and browsers write them; empty when an escape is
// broken.
std::optional<std::string> decode_query_component(std::string_view text);

}  // namespace pc
