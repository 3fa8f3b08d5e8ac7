// modtool's --help text: every command and option, the keys of play, and the exit statuses;
// and the short usage for a command line that cannot be used.
#pragma once

namespace modtool {

const char* modtool_help();
const char* modtool_usage();

}  // namespace modtool
