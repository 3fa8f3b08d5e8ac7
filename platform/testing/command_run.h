// A shell command run to its end, for the tests that start the executables as a user would:
// what it printed on the stream the command leaves on stdout, and how it ended.
#pragma once

#include <string>

namespace pc::testing {

struct CommandRun {
    int exit_code = -1;  // -1 for a death by signal
    std::string output;
};

CommandRun run_command(const std::string& command);

}  // namespace pc::testing
