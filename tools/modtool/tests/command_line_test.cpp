// modtool's command line: both spellings of a value, the defaults, the refusals with their
// nearest option, and what render says when it names the recording itself.
#include "tools/modtool/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "module/testing/module_builder.h"
#include "platform/testing/machine_fixture.h"

namespace modtool {
namespace {

// Three spellings of one command must parse alike: values as separate words, values after an
// equals sign, and a mixture with options ahead of the command and the file.
TEST(CommandLine, ValuesAfterAnEqualsSignOrAsTheNextWord) {
    for (const Arguments& args :
         {Arguments{"render", "song.mod", "--card", "sb", "--dsp", "4.05", "--rate", "11025",
                    "--seconds", "2.5", "--wav", "out.wav", "-v"},
          Arguments{"render", "song.mod", "--card=sb", "--dsp=4.05", "--rate=11025",
                    "--seconds=2.5", "--wav=out.wav", "--verbose"},
          Arguments{"-v", "render", "--wav=out.wav", "song.mod", "--rate", "11025", "--card=sb",
                    "--seconds", "2.5", "--dsp=4.05"}}) {
        std::ostringstream err;
        const std::optional<CommandLine> line = parse_command_line(args, err);
        ASSERT_TRUE(line) << err.str();
        EXPECT_EQ(line->command, "render");
        EXPECT_EQ(line->render.file, "song.mod");
        // The card name ends up as two flags: sb is neither stereo nor gus, which leaves the mono
        // Blaster.
        EXPECT_FALSE(line->render.stereo);
        EXPECT_FALSE(line->render.gus);
        // Major in the high byte, minor in the low one: 4.05 becomes 0x0405.
        EXPECT_EQ(line->render.dsp_version, 0x0405);
        EXPECT_EQ(line->render.mix_rate, 11025);
        // 2.5 is exact in binary, so comparing for equality holds.
        EXPECT_EQ(line->render.seconds, 2.5);
        EXPECT_EQ(line->render.wav, "out.wav");
        EXPECT_TRUE(line->render_wav_given);
        EXPECT_EQ(line->verbosity, Verbosity::VERBOSE);
    }
}

TEST(CommandLine, DefaultsAreTheSoundBlasterProAndARecordingNamedAfterTheModule) {
    std::ostringstream err;
    const std::optional<CommandLine> render =
        parse_command_line({"render", "songs/tune.mod", "-q"}, err);
    ASSERT_TRUE(render) << err.str();
    EXPECT_TRUE(render->render.stereo);
    EXPECT_FALSE(render->render.gus);
    // The directory is dropped and the extension replaced, so the recording does not land beside
    // the module.
    EXPECT_EQ(render->render.wav, "tune.wav");
    // Stays false although wav is filled in, which is how a derived name is told from one the user
    // chose.
    EXPECT_FALSE(render->render_wav_given);
    EXPECT_FALSE(render->render.seconds);
    EXPECT_EQ(render->verbosity, Verbosity::QUIET);

    const std::optional<CommandLine> play =
        parse_command_line({"play", "a.mod", "b.mod", "--loop", "--card", "gus"}, err);
    ASSERT_TRUE(play) << err.str();
    // play takes several files and keeps them in the order given.
    EXPECT_EQ(play->play.files, (std::vector<std::string>{"a.mod", "b.mod"}));
    EXPECT_TRUE(play->play.loop);
    EXPECT_EQ(play->play.card, Card::GUS);

    const std::optional<CommandLine> trace = parse_command_line({"trace", "a.mod"}, err);
    ASSERT_TRUE(trace) << err.str();
    EXPECT_EQ(trace->trace.card, Card::SBPRO);
    EXPECT_FALSE(trace->trace.ticks);
}

TEST(CommandLine, RefusalsSayWhyAndAMisspeltOptionGetsTheNearestOne) {
    // `says` need only occur somewhere in the message, so a bare option name checks that the
    // refusal names the option and leaves the wording free.
    struct Case {
        Arguments args;
        const char* says;
    };
    // Where `says` ends in a newline right after the option, it also proves that no suggestion
    // follows: --loud is near nothing, and --loop belongs to another command. The rate of 44100 is
    // refused for lying above RENDER_RATE_MAX_HZ, 25600.
    const Case cases[] = {
        {{"render", "song.mod", "--wac=out.wav"}, "unknown option --wac; did you mean --wav?"},
        {{"render", "song.mod", "--secnds", "3"}, "unknown option --secnds; did you mean --seconds?"},
        {{"play", "song.mod", "--lop"}, "unknown option --lop; did you mean --loop?"},
        {{"trace", "song.mod", "--tick=3"}, "unknown option --tick; did you mean --ticks?"},
        {{"play", "song.mod", "--verbse"}, "unknown option --verbse; did you mean --verbose?"},
        {{"render", "song.mod", "--loud", "1"}, "unknown option --loud\n"},
        {{"info", "song.mod", "--loop"}, "unknown option --loop\n"},  // play's, not info's
        {{"render", "song.mod", "--card", "gus32"}, "--card"},
        {{"render", "song.mod", "--card", "sbpro", "--card", "gus"},
         "modtool render: --card: given 2 times; it takes one value\n"},
        {{"render", "song.mod", "--card=gus", "--rate=11025"}, "--dsp and --rate are for sb"},
        {{"play", "song.mod", "--card=gus", "--dsp", "4.05"}, "--dsp and --rate are for sb"},
        {{"render", "song.mod", "--rate", "44100"}, "--rate"},
        {{"render", "song.mod", "--seconds", "0"}, "--seconds"},
        {{"render", "song.mod", "--dsp", "4.5"}, "--dsp"},
        {{"render", "song.mod", "--wav"}, "--wav"},
        {{"render", "--card", "sb"}, "FILE"},
        {{"trace", "song.mod", "--ticks", "many"}, "--ticks"},
        {{"play"}, "FILE"},
        {{"mix", "song.mod"}, "mix"},
        {{"song.mod"}, "song.mod"},
    };
    // Each case runs twice, through the parser alone and then through the whole program, so both
    // the message and the exit code are held. Every case needs at least one argument, as args[0]
    // labels a failure.
    for (const Case& c : cases) {
        std::ostringstream err, out;
        EXPECT_FALSE(parse_command_line(c.args, err)) << c.args[0];
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("usage:"), std::string::npos);
        EXPECT_EQ(modtool_main(c.args, out, err), EXIT_COMMAND_LINE);
        // Refusals belong on err alone; out stays empty so that piped output is not mixed with
        // them.
        EXPECT_EQ(out.str(), "");
    }
}

TEST(CommandLine, HelpAndVersionFromAnyCommand) {
    for (const Arguments& args : {Arguments{"--help"}, Arguments{"-h"}, Arguments{"play", "--help"},
                                  Arguments{"render", "-h"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(modtool_main(args, out, err), EXIT_DONE) << args[0];
        // This heading is about playing, yet it is expected after render -h too: the help asked
        // for on a command includes the general text.
        EXPECT_NE(out.str().find("Keys while playing"), std::string::npos);
        EXPECT_EQ(err.str(), "");
    }
    std::ostringstream out, err;
    EXPECT_EQ(modtool_main({"--version"}, out, err), EXIT_DONE);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(out.str().rfind("modtool ", 0), 0u);
}

// Without --wav the recording lands in the working directory under the module's name, and
// render says so; with --quiet it says nothing at all.
TEST(CommandLine, RenderWithoutWavWritesNameDotWavAndSaysSo) {
    // Two directories, so that finding tune.wav in work shows it went to the working directory and
    // not beside the module.
    pc::testing::TempDrive songs, work;
    module::testing::ModuleSpec spec;
    spec.sample(1, 100);
    spec.cell(0, 0, 0) = module::testing::FileCell{428, 1, 0, 0};
    songs.write("tune.mod", spec.file_bytes());
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end. The checks in between are EXPECTs, which let the test run on to that point after a
    // failure.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    for (const bool quiet : {false, true}) {
        // Clears the first pass's recording, without which the quiet pass could find the old file
        // and succeed without writing one. Nothing is there on the first pass, and remove accepts
        // that.
        std::filesystem::remove(work.path() / "tune.wav");
        std::ostringstream out, err;
        // Half a second keeps the render short instead of running until the song comes round.
        Arguments args = {"render", (songs.path() / "tune.mod").string(), "--seconds=0.5"};
        if (quiet) args.push_back("-q");
        EXPECT_EQ(modtool_main(args, out, err), EXIT_DONE) << err.str();
        EXPECT_TRUE(std::filesystem::exists(work.path() / "tune.wav"));
        if (quiet) {
            EXPECT_EQ(out.str() + err.str(), "");
        } else {
            // The notice goes to err and the figures of the render to out, so each stream is
            // checked for its own part.
            EXPECT_EQ(err.str(),
                      "modtool render: no --wav given: writing tune.wav in the working directory\n");
            EXPECT_NE(out.str().find("to tune.wav"), std::string::npos);
        }
    }
    // Leaves work before its TempDrive is destroyed, and returns later tests in this process to
    // where they started.
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace modtool
