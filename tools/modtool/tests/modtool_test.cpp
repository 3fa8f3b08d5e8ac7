// modtool's subcommands on fixture files: what info prints, the shape and content of a
// trace, and the one-line reasons for files the player does not take.
#include "tools/modtool/modtool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "module/testing/module_builder.h"
#include "platform/testing/machine_fixture.h"
#include "tools/modtool/help.h"
#include "tools/modtool/loaded_module.h"

namespace modtool {
namespace {

using module::testing::FileCell;
using module::testing::ModuleSpec;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
}

class Modtool : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const ModuleSpec& spec) {
        drive_.write(name, spec.file_bytes());
        return (drive_.path() / name).string();
    }
    int run(int (*command)(const Arguments&, std::ostream&, std::ostream&), const Arguments& args) {
        out_.str("");
        err_.str("");
        return command(args, out_, err_);
    }
    pc::testing::TempDrive drive_;
    std::ostringstream out_, err_;
};

ModuleSpec fixture() {
    ModuleSpec spec;
    spec.song_length = 2;
    spec.restart = 1;
    spec.order[1] = 1;
    spec.order[7] = 2;
    module::testing::SampleSpec& one = spec.sample(1, 1000, 48);
    one.finetune = 15;
    one.loop_start_words = 100;
    one.loop_length_words = 200;
    spec.sample(2, 1);
    spec.sample(9, 64, 64);
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    spec.cell(0, 0, 3) = FileCell{214, 9, 0xC, 0x20};
    spec.cell(1, 0, 0) = FileCell{0, 0, 0xD, 0x00};
    return spec;
}

TEST_F(Modtool, InfoPrintsTheLoadedFigures) {
    const std::string file = write("FIX.MOD", fixture());
    ASSERT_EQ(run(modtool_info, {file}), 0) << err_.str();
    const std::vector<std::string> expected = {
        "signature\tM.K.",
        "channel_count\t4",
        "song_length\t2",
        "restart_position\t1",
        "patterns\t3",
        "distinct_columns\t4",  // pattern 0: two columns and the empty one; pattern 1 one more
        "column_store_bytes\t1024",
        "sample_block_units\t135",  // 2,000 bytes: 126 units, 128 bytes: 9 units
        "sample\tlength\tfinetune\tvolume\tloop_start\tloop_length",
        "1\t2000\t15\t48\t200\t400",
        "9\t128\t0\t64\t0\t2",
    };
    EXPECT_EQ(lines_of(out_.str()), expected);
    EXPECT_EQ(err_.str(), "");
}

TEST_F(Modtool, FilesThePlayerDoesNotTakeGetOneLineAndExitCodeOne) {
    struct Case {
        std::array<char, 4> signature;
        uint8_t channels;
        const char* says;
    };
    const Case cases[] = {
        {{'6', 'C', 'H', 'N'}, 6, "\"6CHN\" modules (6 channels) are not played"},
        {{'O', 'C', 'T', 'A'}, 8, "\"OCTA\" modules (8 channels) are not played"},
        {{'X', 'Y', 'Z', '!'}, 4, "unknown module signature \"XYZ!\""},
    };
    for (const Case& c : cases) {
        ModuleSpec spec = fixture();
        spec.signature = c.signature;
        spec.channel_count = c.channels;
        const std::string file = write("BAD.MOD", spec);
        for (auto command : {modtool_info, modtool_trace}) {
            EXPECT_EQ(run(command, {file}), 1);
            EXPECT_EQ(out_.str().find('\t'), std::string::npos);
            const std::vector<std::string> lines = lines_of(err_.str());
            ASSERT_EQ(lines.size(), 1u) << err_.str();
            EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        }
    }
    std::vector<uint8_t> cut = fixture().file_bytes();
    cut.resize(1500);
    drive_.write("CUT.MOD", cut);
    EXPECT_EQ(run(modtool_info, {(drive_.path() / "CUT.MOD").string()}), 1);
    EXPECT_EQ(lines_of(err_.str()).size(), 1u);
    EXPECT_NE(err_.str().find("ends inside the pattern data"), std::string::npos);
    EXPECT_EQ(run(modtool_info, {(drive_.path() / "NONE.MOD").string()}), 1);
    EXPECT_EQ(lines_of(err_.str()).size(), 1u);
}

TEST_F(Modtool, NamesThatDosWouldRefuseAreReadFromACopy) {
    const std::string file = write("a module with a long name.mod", fixture());
    ASSERT_EQ(run(modtool_info, {file}), 0) << err_.str();
    EXPECT_EQ(lines_of(out_.str())[0], "signature\tM.K.");
}

TEST_F(Modtool, TraceHasAHeaderAndOneLinePerTick) {
    const std::string file = write("FIX.MOD", fixture());
    ASSERT_EQ(run(modtool_trace, {file, "--ticks", "8"}), 0) << err_.str();
    const std::vector<std::string> lines = lines_of(out_.str());
    ASSERT_EQ(lines.size(), 9u);
    const std::vector<std::string> header = fields_of(lines[0]);
    ASSERT_EQ(header.size(), 6u + 4 * 4);
    EXPECT_EQ(header[0], "tick_number");
    EXPECT_EQ(header[5], "bpm");
    EXPECT_EQ(header[6], "pitch0");
    EXPECT_EQ(header[9], "data0");
    EXPECT_EQ(header[21], "data3");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(fields_of(lines[i]).size(), header.size());
    // Call 5: nothing read yet. Call 6: row 0 has started both notes.
    EXPECT_EQ(fields_of(lines[5]),
              (std::vector<std::string>{"5", "0", "0", "5", "6", "125", "0", "0", "0", "0", "0",
                                        "0", "0", "0", "0", "0", "0",   "0", "0", "0", "0", "0"}));
    EXPECT_EQ(
        fields_of(lines[6]),
        (std::vector<std::string>{"6", "0", "1", "0", "6", "125", "431", "48",  "1",  "1", "0",
                                  "0", "0", "0", "0", "0", "0",   "0",   "214", "32", "9", "1"}));
}

TEST_F(Modtool, TraceRunsUntilTheSongWraps) {
    const std::string file = write("FIX.MOD", fixture());
    ASSERT_EQ(run(modtool_trace, {file}), 0) << err_.str();
    const std::vector<std::string> lines = lines_of(out_.str());
    // Pattern 0 plays its 64 rows (calls 6 to 384), pattern 1's first row breaks at call 390
    // and plays out; at call 396 the song goes on at the restart position 1.
    ASSERT_EQ(lines.size(), 1u + 396);
    const std::vector<std::string> last = fields_of(lines.back());
    EXPECT_EQ(last[0], "396");
    EXPECT_EQ(last[1], "1");
    EXPECT_EQ(last[2], "0");
    EXPECT_EQ(fields_of(lines[384])[1], "1");
}

TEST_F(Modtool, TraceOfEightChannelsAndBadArguments) {
    ModuleSpec spec;
    spec.signature = {'F', 'L', 'T', '8'};
    spec.channel_count = 8;
    spec.sample(1, 100);
    spec.cell(0, 0, 7) = FileCell{428, 1, 0, 0};
    const std::string file = write("EIGHT.MOD", spec);
    ASSERT_EQ(run(modtool_trace, {file, "--ticks", "6"}), 0) << err_.str();
    const std::vector<std::string> lines = lines_of(out_.str());
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::string> row = fields_of(lines[6]);
    ASSERT_EQ(row.size(), 6u + 8 * 4);
    EXPECT_EQ(row[6 + 7 * 4], "428");
    EXPECT_EQ(run(modtool_trace, {file, "--ticks", "many"}), 2);
    EXPECT_EQ(run(modtool_trace, {}), 2);
    EXPECT_EQ(run(modtool_info, {}), 2);
}

// ---- files that are not files, and the help ------------------------------------------------

TEST_F(Modtool, APathThatIsNoFileIsCalledWhatItIs) {
    std::filesystem::create_directory(drive_.path() / "songs");
    const std::string fifo = (drive_.path() / "pipe.mod").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string says;
    };
    for (const Case& c : {Case{(drive_.path() / "songs").string(), "is a directory"},
                          Case{fifo, "is a FIFO (a named pipe), not a file"},
                          Case{"/dev/null", "is a device, not a file"},
                          Case{(drive_.path() / "none.mod").string(), "no such file"}}) {
        SCOPED_TRACE(c.path);
        for (auto command : {modtool_info, modtool_trace}) {
            EXPECT_EQ(run(command, {c.path}), 1);
            EXPECT_EQ(err_.str(), "modtool: " + c.path + ": " + c.says + "\n");
        }
        EXPECT_EQ(not_a_module_file(c.path), c.says);
    }
}

TEST(ModtoolHelp, NamesEveryCommandAndOptionAndTheExitStatuses) {
    const std::string help = modtool_help();
    for (const char* word : {"info FILE", "trace FILE", "--ticks N", "render FILE", "--card CARD",
                             "--wav OUT", "--seconds S", "--dsp VERSION", "--rate HZ", "song_wraps",
                             "card_bytes", "--help, -h", "--version", "Exit status"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 100u) << help.substr(start, end - start);
}

}  // namespace
}  // namespace modtool
