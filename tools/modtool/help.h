// modtool's --help text: every command and option, what it does, and the exit statuses.
#pragma once

namespace modtool {

const char* modtool_help();

}  // namespace modtool
