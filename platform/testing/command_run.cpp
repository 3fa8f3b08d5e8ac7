/*
 * Runs a shell command through popen and drains its output before pclose collects the exit status.
 */
#include "platform/testing/command_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace pc::testing {

CommandRun run_command(const std::string& command) {
    CommandRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace pc::testing
