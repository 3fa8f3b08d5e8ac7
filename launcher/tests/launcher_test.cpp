// The launcher's run sequence on a fresh machine, without vexora or with a program that
// cannot be run: what it leaves behind and what it restores.
#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "launcher/texts.h"
#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"
#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

struct Snapshot {
    pc::FarPtr timer_vector;
    uint8_t master_mask;
};

Snapshot before(MachineFixture& f) {
    return Snapshot{f.machine().get_vector(0x08), f.machine().pic().mask(0)};
}

TEST(Launcher, NoSoundRunWithoutVexoraRestoresEverythingAndLeavesNoFile) {
    MachineFixture f;
    Snapshot s = before(f);
    f.type("4");
    int code = f.run(launcher::launcher_main);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(f.drive().names().empty());
    EXPECT_EQ(f.machine().pit().divisor(), 65536u);
    EXPECT_EQ(f.machine().get_vector(0x08), s.timer_vector);
    EXPECT_EQ(f.machine().pic().mask(0), s.master_mask);
    // The four pictures were written (and deleted again); no module file was ever made.
    std::vector<std::string> created;
    for (const auto& p : f.files_created()) created.push_back(p.filename().string());
    EXPECT_EQ(created, (std::vector<std::string>{"t1rw.$$$", "t2rw.$$$", "t3rw.$$$", "t4rw.$$$"}));
}

TEST(Launcher, ExistingFilesOfTheSameNamesAreOverwrittenAndDeleted) {
    MachineFixture f;
    for (const char* name : {"t1rw.$$$", "t2rw.$$$", "t3rw.$$$", "t4rw.$$$", "orbe.$$$"})
        f.drive().write(name, std::vector<uint8_t>(10, 1));
    f.drive().write("keep.txt", {1, 2, 3});
    f.type("4");
    EXPECT_EQ(f.run(launcher::launcher_main), 0);
    EXPECT_EQ(f.drive().names(), (std::vector<std::string>{"keep.txt", "orbe.$$$"}));
}

TEST(Launcher, AReadOnlyDirectoryIsNoCrashAndLeavesNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    MachineFixture f;
    std::filesystem::permissions(
        f.drive().path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    f.type("4");
    EXPECT_EQ(f.run(launcher::launcher_main), 0);
    EXPECT_TRUE(f.drive().names().empty());
}

TEST(Launcher, FilesThatCannotBeCreatedAreSkipped) {
    MachineFixture f;
    // A directory in the way of one picture file: its create fails, the others go on.
    std::filesystem::create_directory(f.drive().path() / "t2rw.$$$");
    f.type("4");
    EXPECT_EQ(f.run(launcher::launcher_main), 0);
    EXPECT_EQ(f.drive().names(), (std::vector<std::string>{"t2rw.$$$"}));
    EXPECT_EQ(f.files_created().size(), 3u);
}

TEST(Launcher, CarriedFilesHaveTheirStatedSizes) {
    const uint16_t sizes[] = {3131, 4216, 3596, 2201};
    for (int i = 0; i < launcher::PICTURE_FILE_COUNT; ++i)
        EXPECT_EQ(launcher::picture_files()[i].size_bytes, sizes[i]);
    EXPECT_EQ(launcher::module_file().size_bytes, 49222);
}

}  // namespace
