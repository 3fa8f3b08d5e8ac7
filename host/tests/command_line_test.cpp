#include "host/core/options/command_line.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(NearestOption, SuggestsCloseNamesAndUniquePrefixesOnly) {
    const std::vector<std::string> names = {"--keys",  "--key-at",        "--headless", "--scale",
                                            "--video", "--video-quality", "--video-fps", "-q",
                                            "--quiet", "-v",              "--verbose"};
    struct Case {
        const char* typed;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {"--key", "--keys"},                // one letter short
             {"--kyes", "--keys"},               // two letters swapped
             {"--headles", "--headless"},        // one missing
             {"--haedlss", "--headless"},        // a swap and a missing letter
             {"--Scale", "--scale"},             // one changed
             {"--video-q", "--video-quality"},   // a prefix of one option alone
             {"--video-f", "--video-fps"},       //
             {"--vid", ""},                      // the beginning of three
             {"--k", ""},                        // too short to guess at
             {"-x", ""},                         //
             {"--bogus", ""},                    // nothing near
             {"--verbosity-level", ""},          //
         })
        EXPECT_EQ(nearest_option(c.typed, names), c.expected) << c.typed;
    // modtool's options, which it checks with the same function.
    const std::vector<std::string> modtool = {"--card", "--wav", "--seconds", "--dsp", "--rate"};
    for (const Case& c : std::vector<Case>{
             {"--crad", "--card"}, {"--wave", "--wav"}, {"--second", "--seconds"},
             {"--volume", ""}, {"-x", ""}})
        EXPECT_EQ(nearest_option(c.typed, modtool), c.expected) << c.typed;
}

// What CLI11 says of the common mistakes, in the project's words, for a small program of its
// own: one option that takes one value, a repeatable one, a switch and a positional word.
TEST(ParseCommandLine, ReportsEachMistakeInOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {{"--card", "gus"}, ""},
             {{"--card=gus", "--tick", "1", "--tick=2", "-f"}, ""},
             {{"--card", "sbpro", "--card", "gus"}, "--card: given 2 times; it takes one value"},
             {{"--card"}, "--card: missing CARD"},
             {{"--crad", "gus"}, "unknown option --crad; did you mean --card?"},
             {{"--force=yes"}, "--force takes no value"},
             {{"--count", "many"}, "--count: 'many' is not a value it takes"},
             {{"word"}, "unexpected argument 'word' (a hint)"},
         }) {
        CLI::App app;
        app.allow_extras();
        std::string card;
        std::vector<std::string> ticks;
        int count = 0;
        app.add_option("--card", card)->type_name("CARD");
        app.add_option("--tick", ticks)->allow_extra_args(false);
        app.add_option("--count", count);
        app.add_flag("-f,--force")->disable_flag_override();
        EXPECT_EQ(parse_command_line(app, c.arguments, "(a hint)"), c.error)
            << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace pc
