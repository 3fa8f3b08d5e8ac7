// DOS services as the programs use them: files in the current directory, refused names,
// memory blocks in paragraphs, load-and-execute failures and terminate.
#include "platform/firmware/dos.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

TEST(Dos, CreateWriteReadSeekDelete) {
    MachineFixture f;
    f.run([] {
        auto h = pc::dos_create("t1rw.$$$");
        ASSERT_TRUE(h.ok);
        const char text[] = "hello world";
        EXPECT_EQ(pc::dos_write(uint16_t(h.value), text, 11).value, 11u);
        EXPECT_TRUE(pc::dos_close(uint16_t(h.value)).ok);
        auto r = pc::dos_open("T1RW.$$$", pc::DOS_ACCESS_READ);  // names are case-blind
        ASSERT_TRUE(r.ok);
        // Skips "hello " and leaves 11 - 6 = 5 bytes, so the read of 16 below comes back short
        // with the count it really got.
        EXPECT_EQ(pc::dos_seek(uint16_t(r.value), pc::DOS_SEEK_CURRENT, 6).value, 6u);
        // Zero-filled so that the five bytes read end as a C string for the comparison.
        char back[16] = {};
        EXPECT_EQ(pc::dos_read(uint16_t(r.value), back, 16).value, 5u);
        EXPECT_STREQ(back, "world");
        EXPECT_FALSE(pc::dos_write(uint16_t(r.value), text, 1).ok);  // opened read-only
        pc::dos_close(uint16_t(r.value));
        EXPECT_TRUE(pc::dos_delete("t1rw.$$$").ok);
        EXPECT_EQ(pc::dos_open("t1rw.$$$", 0).error, pc::DOS_ERROR_FILE_NOT_FOUND);
    });
    // Checked on the host side: the delete reached the real directory, and opening under the other
    // case left no second file behind.
    EXPECT_TRUE(f.drive().names().empty());
}

TEST(Dos, CreateTruncatesAnExistingFile) {
    MachineFixture f;
    // Longer than what is written below: if create kept the old contents, the file would still
    // have 100 bytes, with only the first two changed.
    f.drive().write("orbe.$$$", std::vector<uint8_t>(100, 7));
    f.run([] {
        auto h = pc::dos_create("orbe.$$$");
        pc::dos_write(uint16_t(h.value), "ab", 2);
        pc::dos_close(uint16_t(h.value));
    });
    EXPECT_EQ(f.drive().read("orbe.$$$"), (std::vector<uint8_t>{'a', 'b'}));
}

// A read-only file (no owner write permission on the host) is neither replaced, written nor
// deleted, whoever runs the machine; root included.
TEST(Dos, AReadOnlyFileIsNotCreatedOverWrittenOrDeleted) {
    MachineFixture f;
    f.drive().write("t1rw.$$$", {1, 2, 3});
    std::filesystem::path file = f.drive().path() / "t1rw.$$$";
    // Without further options this call replaces the whole mode, which is what drops the owner's
    // write permission.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    f.run([] {
        EXPECT_EQ(pc::dos_create("T1RW.$$$").error, pc::DOS_ERROR_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_open("t1rw.$$$", pc::DOS_ACCESS_READ_WRITE).error,
                  pc::DOS_ERROR_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_open("t1rw.$$$", pc::DOS_ACCESS_WRITE).error,
                  pc::DOS_ERROR_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_delete("t1rw.$$$").error, pc::DOS_ERROR_ACCESS_DENIED);
        auto r = pc::dos_open("t1rw.$$$", pc::DOS_ACCESS_READ);  // reading it is fine
        ASSERT_TRUE(r.ok);
        pc::dos_close(uint16_t(r.value));
    });
    EXPECT_EQ(f.drive().read("t1rw.$$$"), (std::vector<uint8_t>{1, 2, 3}));
    // Four calls were refused above, yet one note is expected: the person at the host is told once
    // about the file, not once for each attempt.
    ASSERT_EQ(f.machine().notes().size(), 1u);
    EXPECT_EQ(f.machine().notes()[0], file.string() + " is read-only: it was left as it is");
    // A refused create must not be listed among the files the run made.
    EXPECT_TRUE(f.files_created().empty());
}

TEST(Dos, ADirectoryIsNoFileToCreateAndTheMachineSaysSo) {
    MachineFixture f;
    std::filesystem::create_directory(f.drive().path() / "orbe.$$$");
    f.run([] {
        // The two calls fail differently: create finds the name taken and is denied, while delete
        // sees no file of that name at all. Together they leave a single note.
        EXPECT_EQ(pc::dos_create("orbe.$$$").error, pc::DOS_ERROR_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_delete("orbe.$$$").error, pc::DOS_ERROR_FILE_NOT_FOUND);
    });
    ASSERT_EQ(f.machine().notes().size(), 1u);
    EXPECT_NE(f.machine().notes()[0].find("orbe.$$$ is a directory"), std::string::npos);
}

TEST(Dos, NamesThatCouldLeaveTheDirectoryAreRefused) {
    MachineFixture f;
    f.run([] {
        // The names cover separators, a drive letter, the parent directory, an empty name, a
        // second dot, a base longer than eight characters and an extension longer than three.
        for (const char* name :
             {"../x.txt", "..", "a/b", "c:x", "\\x", "toolongname.txt", "", "a.b.c", "x.toolong"}) {
            // Only create is held to an exact error code here; for open and delete it is enough
            // that they fail.
            EXPECT_EQ(pc::dos_create(name).error, pc::DOS_ERROR_PATH_NOT_FOUND) << name;
            EXPECT_FALSE(pc::dos_open(name, 0).ok) << name;
            EXPECT_FALSE(pc::dos_delete(name).ok) << name;
        }
    });
    EXPECT_TRUE(f.drive().names().empty());
}

TEST(Dos, MemoryBlocksAllocateResizeAndFree) {
    MachineFixture f;
    f.run([] {
        uint16_t psp = pc::dos_get_psp();
        // The first program owns all memory until it shrinks its block.
        EXPECT_FALSE(pc::dos_allocate(1).ok);
        // The program's own block is addressed by its PSP segment. Shrinking it is what makes room
        // for the allocations that follow.
        ASSERT_TRUE(pc::dos_resize(psp, 5625).ok);
        auto a = pc::dos_allocate(4096);
        ASSERT_TRUE(a.ok);
        auto b = pc::dos_allocate(1536);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.value, a.value + 4096 + 1);  // one arena header between blocks
        // More paragraphs than lie below 640 KiB (A000h), so this must fail. The value of the
        // failed call is then the size of the largest free block, which the next allocation takes
        // whole.
        auto too_big = pc::dos_allocate(0xFFFF);
        EXPECT_FALSE(too_big.ok);
        EXPECT_EQ(too_big.error, pc::DOS_ERROR_INSUFFICIENT_MEMORY);
        uint16_t largest = uint16_t(too_big.value);
        EXPECT_TRUE(pc::dos_allocate(largest).ok);
        EXPECT_FALSE(pc::dos_allocate(1).ok);
        EXPECT_TRUE(pc::dos_free(uint16_t(b.value)).ok);
        // Freeing the same segment twice has to fail the second time, as the block no longer
        // belongs to anyone.
        EXPECT_FALSE(pc::dos_free(uint16_t(b.value)).ok);
        // This gives back 4096 - 624 = 3472 paragraphs, one of which goes to the new header. The
        // 2000 asked for below therefore fit right behind the shrunken block.
        EXPECT_TRUE(pc::dos_resize(uint16_t(a.value), 624).ok);  // shrink in place
        auto c = pc::dos_allocate(2000);
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.value, a.value + 624 + 1);  // first fit reuses the freed room
    });
}

TEST(Dos, ABlockGrowsIntoTheFreeRoomAfterItAndNoFurther) {
    MachineFixture f;
    f.run([] {
        ASSERT_TRUE(pc::dos_resize(pc::dos_get_psp(), 5625).ok);
        auto a = pc::dos_allocate(100);
        auto b = pc::dos_allocate(100);
        auto c = pc::dos_allocate(100);
        ASSERT_TRUE(a.ok && b.ok && c.ok);
        pc::dos_free(uint16_t(b.value));
        // With a at segment A, b was at A + 101 and c is at A + 202. Growing a to 150 puts the
        // next header at A + 150 and leaves A + 151 to A + 200 free, which is 50 paragraphs before
        // c's header.
        EXPECT_TRUE(pc::dos_resize(uint16_t(a.value), 150).ok);
        auto d = pc::dos_allocate(50);  // exactly what is left between a and c
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.value, a.value + 150 + 1);
        EXPECT_EQ(d.value + 50 + 1, c.value);
        // The new block d now follows directly, so a can have no more than the 150 it already
        // holds, and one more paragraph is refused with that figure.
        auto too_far = pc::dos_resize(uint16_t(a.value), 151);
        EXPECT_FALSE(too_far.ok);
        EXPECT_EQ(too_far.value, 150u);  // the most this block can have
    });
}

TEST(Dos, ExecOfAMissingOrForeignFileFailsAndReturns) {
    MachineFixture f;
    // This file exists, so its refusal has to come from its contents and not from the lookup.
    f.drive().write("notaprog.dat", std::vector<uint8_t>(300, 0x4D));
    f.run([] {
        // The command tail at 80h and the two FCBs at 5Ch and 6Ch are the ones in the caller's own
        // PSP.
        pc::ExecParamBlock block{
            0, 0x80, pc::dos_get_psp(), 0x5C, pc::dos_get_psp(), 0x6C, pc::dos_get_psp()};
        auto missing = pc::dos_exec("vexora.dat", block);
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.error, pc::DOS_ERROR_FILE_NOT_FOUND);
        auto foreign = pc::dos_exec("notaprog.dat", block);
        EXPECT_FALSE(foreign.ok);
        EXPECT_EQ(foreign.error, pc::DOS_ERROR_BAD_FORMAT);
    });
    // The programs may go on silently; the machine tells the person at the host.
    EXPECT_EQ(f.machine().notes(),
              (std::vector<std::string>{
                  "the program file vexora.dat was not found in " + f.drive().path().string(),
                  (f.drive().path() / "notaprog.dat").string() +
                      " is not a program file of this machine"}));
}

// Terminates at the bottom of the recursion, so a depth of 5 puts six frames of this function on
// the stack to be left at once.
void deep_terminate(int depth) {
    if (depth == 0) pc::dos_terminate(42);
    if (depth > 0) deep_terminate(depth - 1);
}

TEST(Dos, TerminateUnwindsFromAnyDepthWithItsCode) {
    MachineFixture f;
    // Static because the lambda captures nothing and could not reach a local variable.
    static bool after = false;
    int code = f.run([] {
        deep_terminate(5);
        after = true;
    });
    EXPECT_EQ(code, 42);
    EXPECT_FALSE(after);
}

TEST(Dos, PrintStopsAtTheDollarAndReachesScreenAndConsole) {
    MachineFixture f;
    // The line feed comes before the carriage return here. The console receives both unchanged,
    // while on the screen the pair leads to the start of the next row.
    f.run([] { pc::dos_print("Select\n\rline two$not this"); });
    EXPECT_EQ(f.console(), "Select\n\rline two");
    auto lines = f.text_lines();
    EXPECT_EQ(lines[0], "Select");
    EXPECT_EQ(lines[1], "line two");
}

TEST(Dos, TheCommandTailSitsInThePsp) {
    MachineFixture f;
    f.run(
        [] {
            const uint8_t* tail = pc::physical(pc::physical_address(pc::dos_get_psp(), 0x80));
            // The seven characters handed to run() are stored with a space in front, which makes
            // 8. The closing CR at offset 1 + 8 = 9 is not counted in the length.
            EXPECT_EQ(tail[0], 8);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail + 1), 8), " -x 1 2 ");
            EXPECT_EQ(tail[9], 0x0D);
        },
        "-x 1 2 ");
}

}  // namespace
