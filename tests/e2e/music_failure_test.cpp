// A player that cannot load or start: the show still runs to its end, silently and paced by
// the fallback timer as with the no-sound answer, and the machine says why on stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/machine_fixture.h"
#include "platform/testing/small_disk.h"

namespace {

namespace fs = std::filesystem;

// A field keeps its default when its source is missing: exit_code stays -1 if the shell did not
// exit normally, virtual_seconds stays 0 if stderr holds no --stats line.
struct ShowRun {
    int exit_code = -1;
    std::string out, err;
    double virtual_seconds = 0;
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// vexora headless with `dir` as its drive, with --stats for the run's virtual length.
ShowRun run_show(const fs::path& dir, const std::string& args) {
    // The logs get a folder of their own, so they neither use up space on a nearly full drive nor
    // appear in the listing of `dir`. Their paths are opened after the cd, so they must be
    // absolute.
    pc::testing::TempDrive logs;
    std::string command = "cd '" + dir.string() + "' && '" + VEXORA_EXE +
                          "' --drive . --headless --stats " + args + " </dev/null >'" +
                          (logs.path() / "out").string() + "' 2>'" +
                          (logs.path() / "err").string() + "'";
    int status = std::system(command.c_str());
    ShowRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(logs.path() / "out");
    run.err = slurp(logs.path() / "err");
    // The --stats line: "vexora: 72.112 virtual s in ...".
    size_t stats = run.err.find(" virtual s in ");
    // Other stderr lines start with "vexora: " too, the music failure among them, so the search
    // finds the stats wording first and goes back to the nearest prefix. atof stops at the space
    // after the number: "72.112 virtual s" gives 72.112.
    if (stats != std::string::npos) {
        const std::string lead = "vexora: ";
        size_t line = run.err.rfind(lead, stats);
        run.virtual_seconds = std::atof(run.err.c_str() + line + lead.size());
    }
    return run;
}

std::vector<uint8_t> wav_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

double loudest_sample(const std::vector<uint8_t>& wav) {
    int loudest = 0;
    // Samples are 16-bit little-endian pairs after a 44-byte header. Bytes 00 80 make 8000h, which
    // is -32768; widening to int before abs lets that become 32768. An odd last byte is left out,
    // and channels are not told apart.
    for (size_t at = 44; at + 1 < wav.size(); at += 2)
        loudest = std::max(loudest, std::abs(int(int16_t(wav[at] | wav[at + 1] << 8))));
    return loudest;
}

// The yardstick for the failure cases: the length of a full show with the no-sound answer. The
// static runs it once per process, at the first call.
double no_sound_show_seconds() {
    static double seconds = [] {
        pc::testing::TempDrive drive;
        fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
        return run_show(drive.path(), "--keys 4").virtual_seconds;
    }();
    return seconds;
}

// What is done to the drive before the run. With NOTHING the failure comes from the arguments
// alone.
enum class Setup { NOTHING, MODULE_NAME_IS_A_DIRECTORY, DISK_TOO_FULL_FOR_THE_MODULE };

struct FailureCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* args;
    Setup setup;
    const char* reason;  // what the machine says after "the music could not start: "
};

class MusicCannotStart : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MusicCannotStart, TheShowRunsToItsEndSilentlyAndTheMachineSaysWhy) {
    const FailureCase& c = GetParam();
    pc::testing::TempDrive drive;
    // Room for the program file (larger in a sanitizer build) and a little more.
    pc::testing::SmallDisk disk(fs::file_size(VEXORA_DAT) + 256 * 1024);
    fs::path dir = drive.path();
    if (c.setup == Setup::DISK_TOO_FULL_FOR_THE_MODULE) {
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
        dir = disk.path();
    }
    // The program file has to be copied before the disk is filled, as it would not fit in what is
    // left.
    fs::copy_file(VEXORA_DAT, dir / "vexora.dat");
    if (c.setup == Setup::MODULE_NAME_IS_A_DIRECTORY) fs::create_directory(dir / "orbe.$$$");
    // With 8 KiB left the module file can still be created but not written to its end, which gives
    // a different message from a failed create.
    if (c.setup == Setup::DISK_TOO_FULL_FOR_THE_MODULE) disk.fill_leaving(8 * 1024);
    // The recording goes to a separate drive, so a full disk under test cannot cut it short.
    pc::testing::TempDrive sound;
    ShowRun run =
        run_show(dir, std::string(c.args) + " --wav " + (sound.path() / "s.wav").string());
    // The show went on, but a write that met a full drive makes the run's status say so.
    EXPECT_EQ(run.exit_code, c.setup == Setup::DISK_TOO_FULL_FOR_THE_MODULE ? 8 : 0) << run.err;
    EXPECT_NE(run.out.find("Emberparty"), std::string::npos) << "the closing line";
    EXPECT_NE(run.err.find(std::string("vexora: the music could not start: ") + c.reason +
                           "; the show goes on silently\n"),
              std::string::npos)
        << run.err;
    // Virtual time does not depend on the host's speed, so half a second is enough tolerance.
    EXPECT_NEAR(run.virtual_seconds, no_sound_show_seconds(), 0.5) << run.err;
    EXPECT_EQ(loudest_sample(wav_of(sound.path() / "s.wav")), 0.0);
    // The temporary files must be gone even though the player failed.
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() == "orbe.$$$") continue;  // the user's directory
        EXPECT_EQ(entry.path().filename().string().find(".$$$"), std::string::npos) << entry.path();
    }
}

// The second key selects the port: 2151 looks at 210h, 2251 at 220h. Both drive failures are tried
// with the mixing player (2251) and the UltraSound (3451).
INSTANTIATE_TEST_SUITE_P(
    Cases, MusicCannotStart,
    ::testing::Values(
        FailureCase{"SoundBlasterAtAPortWithNoCard", "--keys 2151", Setup::NOTHING,
                    "no Sound Blaster answered at port 210h"},
        FailureCase{"NoSoundBlasterInTheMachine", "--keys 2251 --no-sb", Setup::NOTHING,
                    "no Sound Blaster answered at port 220h"},
        FailureCase{"MixingPlayerModuleNameTakenByADirectory", "--keys 2251",
                    Setup::MODULE_NAME_IS_A_DIRECTORY,
                    "the module file orbe.$$$ could not be created (access denied, error 5)"},
        FailureCase{"UltraSoundModuleNameTakenByADirectory", "--keys 3451",
                    Setup::MODULE_NAME_IS_A_DIRECTORY,
                    "the module file orbe.$$$ could not be created (access denied, error 5)"},
        FailureCase{"MixingPlayerDiskTooFull", "--keys 2251", Setup::DISK_TOO_FULL_FOR_THE_MODULE,
                    "the module file orbe.$$$ could not be written whole (disk full)"},
        FailureCase{"UltraSoundDiskTooFull", "--keys 3451", Setup::DISK_TOO_FULL_FOR_THE_MODULE,
                    "the module file orbe.$$$ could not be written whole (disk full)"}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) { return param_info.param.name; });

}  // namespace
