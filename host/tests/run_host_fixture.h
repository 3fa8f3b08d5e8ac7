// The fixture of the whole-run tests: run_host on small programs, headless unless a test
// says otherwise, with the terminal kept out and stdout and stderr captured.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/native/run_host.h"
#include "host/core/testing/read_png.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"
#include "platform/chips/vga.h"

namespace pc::host_testing {

namespace fs = std::filesystem;
using pc::testing::read_png;

// What the programs saw, for the tests to look at afterwards.
struct Seen {
    std::string tail;
    std::vector<uint16_t> keys;
    std::vector<std::pair<uint8_t, VirtualTime>> codes;
    bool ran = false;
};
inline Seen seen;

inline VirtualTime now() {
    return Machine::current().now();
}

// A program's busy wait: every status read costs a bus slice, so time moves on.
inline void busy_until(VirtualTime t) {
    while (now() < t) in8(0x3DA);
}

// A virtual time as an exact --key-at or --screenshot time.
inline std::string exact_seconds(VirtualTime t) {
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%012llu",
                  static_cast<unsigned long long>(t / PS_PER_SECOND),
                  static_cast<unsigned long long>(t % PS_PER_SECOND));
    return text;
}

class RunHost : public ::testing::Test {
  protected:
    pc::testing::TempDrive drive;
    std::string out, err;

    // The terminal must not feed these runs, whatever the test runner's stdin is.
    void SetUp() override {
        seen = Seen{};
        saved_stdin_ = dup(STDIN_FILENO);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
    }
    void TearDown() override {
        dup2(saved_stdin_, STDIN_FILENO);
        close(saved_stdin_);
    }

    int run(void (*entry)(), std::vector<std::string> arguments, bool headless = true) {
        std::vector<std::string> all{"prog", "--drive", drive.path().string()};
        if (headless) all.push_back("--headless");
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int code = run_host(int(argv.size()), argv.data(), {"prog", "0", entry});
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return code;
    }

  private:
    int saved_stdin_ = -1;
};

}  // namespace pc::host_testing
