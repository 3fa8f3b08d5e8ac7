// modtool's subcommands on fixture files: what info prints, the shape and content of a
// trace, and the one-line reasons for files the player does not take.
#include "tools/modtool/modtool.h"
#include "tools/modtool/command_line.h"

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

// Splits at newlines. A final newline adds no empty last line and empty text gives no lines at
// all, so a size of 1 means exactly one message line was printed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Empty fields between tabs are kept, but an empty one after the last tab is lost, because getline
// stops at the end of the text. A trace line ending in an empty value would therefore come out one
// field short.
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
    int run(const Arguments& args) {
        out_.str("");
        err_.str("");
        return modtool_main(args, out_, err_);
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
    ASSERT_EQ(run({"info", file}), 0) << err_.str();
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

TEST_F(Modtool, LayoutsTheMixingPlayerDoesNotPlayAreOneLineTheUltraSoundTakesThem) {
    struct Case {
        std::array<char, 4> signature;
        uint8_t channels;
        const char* says;
    };
    const Case cases[] = {
        {{'6', 'C', 'H', 'N'}, 6, "\"6CHN\" modules (6 channels) are not played"},
        {{'O', 'C', 'T', 'A'}, 8, "\"OCTA\" modules (8 channels) are not played"},
    };
    for (const Case& c : cases) {
        ModuleSpec spec = fixture();
        spec.signature = c.signature;
        spec.channel_count = c.channels;
        const std::string file = write("BAD.MOD", spec);
        for (const char* command : {"info", "trace"}) {
            EXPECT_EQ(run({command, file}), 1);
            EXPECT_EQ(out_.str().find('\t'), std::string::npos);
            const std::vector<std::string> lines = lines_of(err_.str());
            ASSERT_EQ(lines.size(), 1u) << err_.str();
            EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        }
        ASSERT_EQ(run({"trace", file, "--card=gus", "--ticks=2"}), 0) << err_.str();
        EXPECT_EQ(fields_of(lines_of(out_.str())[0]).size(), 6u + 4u * c.channels);
    }
}

// Bytes that are no module at all are called so before anything else is said about them.
TEST_F(Modtool, AFileThatIsNotAModuleIsToldSoFirst) {
    const std::vector<uint8_t> good = fixture().file_bytes();
    std::vector<uint8_t> mp3(6000, 0x55);
    const char id3[] = "ID3\x04\x00";
    std::copy(id3, id3 + 5, mp3.begin());
    std::vector<uint8_t> no_signature = good;
    no_signature[1080] = 'X';
    std::vector<uint8_t> cut_in_patterns = good;
    cut_in_patterns.resize(1500);
    std::vector<uint8_t> cut_in_samples = good;
    cut_in_samples.resize(good.size() - 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"SHORT.MOD", std::vector<uint8_t>(500, 0), "500 bytes, shorter than the 1,084-byte header"},
        {"SONG.MP3", mp3, "no known signature at offset 1,080"},
        {"NOSIG.MOD", no_signature, "no known signature at offset 1,080"},
        {"CUT.MOD", cut_in_patterns, "its 3 patterns end at byte 4,156, past the file's 1,500"},
        {"SAMPLES.MOD", cut_in_samples, "its sample lengths reach 1 bytes past the file's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive_.write(c.name, c.bytes);
        const std::string file = (drive_.path() / c.name).string();
        for (const Arguments& args : {Arguments{"info", file}, Arguments{"trace", file},
                                      Arguments{"trace", file, "--card", "gus"},
                                      Arguments{"render", file}, Arguments{"play", file}}) {
            EXPECT_EQ(run(args), 1);
            const std::vector<std::string> lines = lines_of(err_.str());
            ASSERT_EQ(lines.size(), 1u) << err_.str();
            EXPECT_NE(lines[0].find(file + ": not a MOD file: " + c.reason), std::string::npos)
                << lines[0];
            EXPECT_EQ(out_.str(), "");
        }
    }
    EXPECT_FALSE(std::filesystem::exists("SONG.wav"));
}

TEST_F(Modtool, NamesThatDosWouldRefuseAreReadFromACopy) {
    const std::string file = write("a module with a long name.mod", fixture());
    ASSERT_EQ(run({"info", file}), 0) << err_.str();
    EXPECT_EQ(lines_of(out_.str())[0], "signature\tM.K.");
}

TEST_F(Modtool, TraceHasAHeaderAndOneLinePerTick) {
    const std::string file = write("FIX.MOD", fixture());
    ASSERT_EQ(run({"trace", file, "--ticks", "8"}), 0) << err_.str();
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
    ASSERT_EQ(run({"trace", file}), 0) << err_.str();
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

// A last position that jumps to itself plays for ever; the trace stops where the render
// does. The mixing player moves the position at the start of the jump's row and plays that row
// out; the UltraSound player's render is cut before the row tick that reads a row again.
TEST_F(Modtool, TraceOfEitherPlayerStopsWhereItsRenderStops) {
    struct Case {
        const char* card;
        uint8_t jump_param;
        size_t ticks;          // lines after the header
        const char* position;  // of the last line
        const char* row;
    };
    const Case cases[] = {
        {"sbpro", 0x01, 413, "1", "0"},  // B01 at row 3 of position 1 (calls 408 to 413)
        {"sb", 0x00, 413, "0", "0"},     // B00: back to the first position
        // The B01 row (ticks 403 to 408), cut before 409. Bxx leaves the player's position at
        // xx - 1 and its row at 64 until the next row tick, as player_get_position tells them.
        {"gus", 0x01, 408, "0", "64"},
        {"gus", 0x00, 408, "255", "64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " B0" + std::to_string(c.jump_param));
        ModuleSpec spec;
        spec.song_length = 2;
        spec.order[1] = 1;
        spec.sample(1, 100);
        spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
        spec.cell(1, 3, 2) = FileCell{0, 0, 0xB, c.jump_param};
        const std::string file = write("JUMP.MOD", spec);
        ASSERT_EQ(run({"trace", file, std::string("--card=") + c.card}), 0) << err_.str();
        const std::vector<std::string> lines = lines_of(out_.str());
        ASSERT_EQ(lines.size(), 1 + c.ticks);
        const std::vector<std::string> last = fields_of(lines.back());
        EXPECT_EQ(last[0], std::to_string(c.ticks));
        EXPECT_EQ(last[1], c.position);
        EXPECT_EQ(last[2], c.row);
        // With a count of ticks the song plays on through the jump.
        ASSERT_EQ(run({"trace", file, "--card", c.card, "--ticks=1000"}), 0);
        EXPECT_EQ(lines_of(out_.str()).size(), 1001u);
    }
}

TEST_F(Modtool, UltraSoundTraceReadsTheFirstRowOnTheFirstTick) {
    const std::string file = write("FIX.MOD", fixture());
    ASSERT_EQ(run({"trace", file, "--card=gus", "--ticks=2"}), 0) << err_.str();
    const std::vector<std::string> lines = lines_of(out_.str());
    ASSERT_EQ(lines.size(), 3u);
    // Row 0: the finetune -1 sample plays 431 at volume 48; channel 3 its own sample at 32.
    EXPECT_EQ(fields_of(lines[1]),
              (std::vector<std::string>{"1", "0", "1", "0", "6", "125", "431", "48", "1", "1", "0",
                                        "0", "0", "0", "0", "0", "0", "0", "214", "32", "9", "1"}));
    EXPECT_EQ(fields_of(lines[2])[3], "1");
}

// The UltraSound's vibrato moves the voice's frequency, not the channel's period: the trace
// shows the period whose frequency plays (vibrato 422 shares its frequency value with 423; the
// one nearer the note is shown).
TEST_F(Modtool, UltraSoundTraceShowsThePeriodItsVibratoPlays) {
    ModuleSpec spec;
    spec.sample(1, 1000);
    spec.cell(0, 0, 0) = FileCell{428, 1, 0x4, 0x48};
    spec.cell(0, 1, 0) = FileCell{0, 0, 0xC, 0x20};
    const std::string file = write("VIB.MOD", spec);
    ASSERT_EQ(run({"trace", file, "--card=gus", "--ticks=7"}), 0) << err_.str();
    std::vector<std::string> pitches;
    for (const std::string& line : lines_of(out_.str())) pitches.push_back(fields_of(line)[6]);
    EXPECT_EQ(pitches, (std::vector<std::string>{"pitch0", "428", "423", "417", "414", "413",
                                                 "414", "428"}));
}

TEST_F(Modtool, TraceOfEightChannelsAndBadArguments) {
    ModuleSpec spec;
    spec.signature = {'F', 'L', 'T', '8'};
    spec.channel_count = 8;
    spec.sample(1, 100);
    spec.cell(0, 0, 7) = FileCell{428, 1, 0, 0};
    const std::string file = write("EIGHT.MOD", spec);
    ASSERT_EQ(run({"trace", file, "--ticks", "6"}), 0) << err_.str();
    const std::vector<std::string> lines = lines_of(out_.str());
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::string> row = fields_of(lines[6]);
    ASSERT_EQ(row.size(), 6u + 8 * 4);
    EXPECT_EQ(row[6 + 7 * 4], "428");
    EXPECT_EQ(run({"trace", file, "--ticks", "many"}), 2);
    EXPECT_EQ(run({"trace"}), 2);
    EXPECT_EQ(run({"info"}), 2);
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
        for (const char* command : {"info", "trace"}) {
            EXPECT_EQ(run({command, c.path}), 1);
            EXPECT_EQ(err_.str(), "modtool: " + c.path + ": " + c.says + "\n");
        }
        EXPECT_EQ(not_a_module_file(c.path), c.says);
    }
}

TEST(ModtoolHelp, NamesEveryCommandAndOptionAndTheExitStatuses) {
    const std::string help = modtool_help();
    for (const char* word : {"info FILE", "trace FILE", "--ticks N", "render FILE", "--card CARD",
                             "--wav OUT", "--seconds S", "--dsp VERSION", "--rate HZ", "song_wraps",
                             "card_bytes", "-h, --help", "--version", "Exit status", "play FILE...",
                             "--loop", "space", "left, right", "Ctrl-C", "-q, --quiet", "-v, --verbose"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 100u) << help.substr(start, end - start);
}

}  // namespace
}  // namespace modtool
