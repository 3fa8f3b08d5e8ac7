// The whole show through the launcher executable with polls skipped (the default) and with
// every poll answered one by one: the same sound and the same pictures, byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/command_run.h"
#include "platform/testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc::testing::TempDrive;

// One picture in each part of the show, and one just after its end.
const std::vector<std::string> SCREENSHOT_TIMES = {"0.5", "3",  "6.25", "12", "19.5", "27",  "33.3",
                                                   "41",  "48", "55",   "62", "70",   "71.5"};

struct ShowRun {
    int exit_code = -1;
    std::string stats;  // what --stats printed on stderr
};

ShowRun run_show(const TempDrive& drive, const std::string& keys, bool skipping) {
    std::string args = "--headless --stats --keys " + keys + " --wav show.wav";
    for (size_t i = 0; i < SCREENSHOT_TIMES.size(); ++i)
        args += " --screenshot " + SCREENSHOT_TIMES[i] + "=shot" + std::to_string(i) + ".png";
    if (!skipping) args += " --no-poll-skip";
    std::string command = "cd '" + drive.path().string() + "' && '" + VEXORA_EXE + "' " + args +
                          " 2>&1 >/dev/null </dev/null";
    pc::testing::CommandRun command_run = pc::testing::run_command(command);
    ShowRun run;
    run.stats = command_run.output;
    run.exit_code = command_run.exit_code;
    return run;
}

// The count that --stats reports as "N of its polls skipped".
long long polls_skipped(const std::string& stats) {
    size_t at = stats.find(" of its polls skipped");
    if (at == std::string::npos) return -1;
    size_t start = stats.rfind(' ', at - 1);
    return std::stoll(stats.substr(start + 1, at - start - 1));
}

class PollSkipping : public ::testing::TestWithParam<const char*> {};

TEST_P(PollSkipping, GivesTheSameSoundAndPicturesAsEveryPollMade) {
    TempDrive skipped, every_poll;
    for (const TempDrive* drive : {&skipped, &every_poll})
        fs::copy_file(VEXORA_DAT, drive->path() / "vexora.dat");
    ShowRun fast = run_show(skipped, GetParam(), true);
    ShowRun reference = run_show(every_poll, GetParam(), false);
    ASSERT_EQ(fast.exit_code, 0) << fast.stats;
    ASSERT_EQ(reference.exit_code, 0) << reference.stats;
    EXPECT_GT(polls_skipped(fast.stats), 1'000'000) << fast.stats;
    EXPECT_EQ(polls_skipped(reference.stats), 0) << reference.stats;

    std::vector<std::string> names = {"show.wav"};
    for (size_t i = 0; i < SCREENSHOT_TIMES.size(); ++i)
        names.push_back("shot" + std::to_string(i) + ".png");
    for (const std::string& name : names) {
        ASSERT_TRUE(every_poll.exists(name)) << name;
        std::vector<uint8_t> expected = every_poll.read(name);
        EXPECT_GT(expected.size(), 1000u) << name;
        EXPECT_TRUE(skipped.read(name) == expected) << name << " differs";
    }
}

// No sound, the Sound Blaster Pro, the Sound Blaster in mono and the UltraSound.
INSTANTIATE_TEST_SUITE_P(SoundChoices, PollSkipping, ::testing::Values("4", "2251", "1251", "3451"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             return std::string("Keys") + param_info.param;
                         });

}  // namespace
