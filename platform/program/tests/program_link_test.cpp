#include "platform/program/program_link.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void entry(const PlatformApi*) {}

TEST(ProgramLink, ARecordNamesItsProgram) {
    testing::TempDrive drive;
    fs::path file = drive.path() / "vexora.dat";
    write_file(file, program_link_record("vexora"));
    EXPECT_EQ(read_program_link(file), "vexora");
    std::string longest(PROGRAM_LINK_NAME_MAX, 'x');
    write_file(file, program_link_record(longest));
    EXPECT_EQ(read_program_link(file), longest);
}

TEST(ProgramLink, AnythingElseIsNoProgram) {
    testing::TempDrive drive;
    fs::path file = drive.path() / "other.dat";
    const std::string cases[] = {
        "",
        "VXZ",
        "VXZL",
        "VXZM"
        "vexora",
        "\x7F"
        "ELFvexora",
        program_link_record("two words"),
        program_link_record("tab\tname"),
        program_link_record(std::string(PROGRAM_LINK_NAME_MAX + 1, 'x')),
        program_link_record("caf\xE9"),
    };
    for (const std::string& bytes : cases) {
        write_file(file, bytes);
        EXPECT_FALSE(read_program_link(file)) << '"' << bytes << '"';
    }
    EXPECT_FALSE(read_program_link(drive.path() / "missing.dat"));
}

TEST(ProgramLink, LinkedProgramsAreFoundByName) {
    static const ProgramHeader first{PROGRAM_MAGIC, PLATFORM_API_VERSION, 16, entry};
    static const ProgramHeader second{PROGRAM_MAGIC, PLATFORM_API_VERSION, 32, entry};
    EXPECT_EQ(linked_program("linked-test"), nullptr);
    link_program("linked-test", &first);
    EXPECT_EQ(linked_program("linked-test"), &first);
    EXPECT_EQ(linked_program("linked-tes"), nullptr);
    link_program("linked-test", &second);
    EXPECT_EQ(linked_program("linked-test"), &second);
}

}  // namespace
}  // namespace pc
