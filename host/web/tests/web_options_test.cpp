/*
 * Checks how a page's query string becomes the options of a run: first the argument list for the
 * machine, then the web host's own settings for tests and replays. Arguments are also passed on to
 * the command line's parser, to show that the two steps fit together. Refused queries must give no
 * options and an error that names the culprit. The replay text is checked in both directions,
 * since what is written must read back the same.
 */
#include "host/web/web_options.h"

#include <gtest/gtest.h>

#include "host/core/options/options.h"

namespace pc {
namespace {

// A refused query is recorded as a failure and gives an empty list, so the caller goes on without
// touching empty options.
std::vector<std::string> arguments_of(std::string_view query) {
    WebOptionsResult result = parse_web_query(query, "launcher");
    EXPECT_TRUE(result.options) << query << ": " << result.error;
    return result.options ? result.options->machine_arguments : std::vector<std::string>{};
}

TEST(WebQuery, BecomesTheMachineOptions) {
    struct Case {
        std::string_view query;
        std::vector<std::string> arguments;
    };
    // A bare nosb counts as set, "0" as not set, and empty pairs are skipped. A pause takes its
    // time from t, or 0 without one, and follows --start-at even where the query names it first.
    const Case cases[] = {
        {"", {"launcher"}},
        {"?", {"launcher"}},
        {"?keys=2251", {"launcher", "--keys", "2251"}},
        {"keys=2251", {"launcher", "--keys", "2251"}},
        {"?keys=%5Ce4&dsp=2.01", {"launcher", "--keys", "\\e4", "--sb-dsp", "2.01"}},
        {"?keys=a+b", {"launcher", "--keys", "a b"}},
        {"?nosb=1&keys=4", {"launcher", "--no-sb", "--keys", "4"}},
        {"?nosb", {"launcher", "--no-sb"}},
        {"?nosb=0", {"launcher"}},
        {"?keys=4&&", {"launcher", "--keys", "4"}},
        {"?keys=4&test=1", {"launcher", "--keys", "4", "--headless"}},
        {"?t=40", {"launcher", "--start-at", "40"}},
        {"?pause=1&t=12.5", {"launcher", "--start-at", "12.5", "--pause-at", "12.5"}},
        {"?pause=1", {"launcher", "--pause-at", "0"}},
        {"?pause=0&t=3", {"launcher", "--start-at", "3"}},
        // A test run has no instant to show: it runs headless from power-on.
        {"?t=40&pause=1&test=1", {"launcher", "--headless"}},
    };
    for (const Case& c : cases) EXPECT_EQ(arguments_of(c.query), c.arguments) << c.query;
}

TEST(WebQuery, TheMachineOptionsAreCheckedAsOnTheCommandLine) {
    // Runs both steps, query to arguments and arguments to options.
    auto host = [](std::string_view query) { return parse_host_options(arguments_of(query)); };
    OptionsResult dsp = host("?dsp=2.01&nosb=0");
    ASSERT_TRUE(dsp.options) << dsp.error;
    // The major version is in the high byte and the minor in the low one.
    EXPECT_EQ(dsp.options->sb_dsp_version, 0x0201);
    OptionsResult none = host("?nosb=1");
    ASSERT_TRUE(none.options) << none.error;
    EXPECT_EQ(none.options->sb_dsp_version, 0);
    OptionsResult keys = host("?keys=%5Ce");
    ASSERT_TRUE(keys.options) << keys.error;
    // "%5Ce" decodes to a backslash and an e, which must become one Esc key and not two
    // characters.
    ASSERT_EQ(keys.options->typed_ahead.size(), 1u);
    EXPECT_EQ(keys.options->typed_ahead[0].scancode, SCAN_ESC);
    // The query step lets this version through, or arguments_of would report a failure; it is the
    // command line's parser that refuses it.
    EXPECT_FALSE(host("?dsp=9.99").options);
}

TEST(WebQuery, TestRunsHaveTheirTimesSortedAndTheirEnd) {
    WebOptionsResult result = parse_web_query("?keys=4&test=60,1,30,1&digest=45.5", "launcher");
    ASSERT_TRUE(result.options) << result.error;
    const WebOptions& o = *result.options;
    EXPECT_TRUE(o.test);
    // 60,1,30,1 comes back in rising order with the second 1 dropped.
    EXPECT_EQ(o.test_pictures,
              (std::vector<VirtualTime>{PS_PER_SECOND, 30 * PS_PER_SECOND, 60 * PS_PER_SECOND}));
    ASSERT_TRUE(o.digest_length);
    EXPECT_EQ(*o.digest_length, 45 * PS_PER_SECOND + PS_PER_SECOND / 2);
    // The end is the later of the last picture and the digest's length: 60 against 45.5 here, 30
    // against 2 below.
    EXPECT_EQ(o.test_end(), 60 * PS_PER_SECOND);

    WebOptionsResult sound = parse_web_query("?digest=30&test=2", "launcher");
    ASSERT_TRUE(sound.options);
    EXPECT_EQ(sound.options->test_end(), 30 * PS_PER_SECOND);

    WebOptionsResult live = parse_web_query("?keys=4", "launcher");
    ASSERT_TRUE(live.options);
    EXPECT_FALSE(live.options->test);
}

TEST(WebQuery, RefusesWhatItCannotUseAndSaysWhat) {
    struct Case {
        std::string_view query;
        std::string_view named;
    };
    // "t:" is looked for with its colon because a lone t would turn up in almost any message. The
    // replay rows lack a time, have codes that are not two hex digits, go back in time, or use a
    // fraction of a millisecond.
    const Case cases[] = {
        {"?volume=11", "volume"}, {"?test=", "test"},        {"?test=1,,2", "test"},
        {"?test=-1", "test"},     {"?digest=0", "digest"},   {"?digest=x", "digest"},
        {"?keys=%4", "%-escape"}, {"?keys=%zz", "%-escape"},    {"?t=soon", "t:"},
        {"?replay=12", "replay"}, {"?replay=:02", "replay"},     {"?replay=5:2", "replay"},
        {"?replay=5:0x", "replay"}, {"?replay=9:02,8:03", "replay"}, {"?replay=1.5:02", "replay"},
    };
    for (const Case& c : cases) {
        WebOptionsResult result = parse_web_query(c.query, "launcher");
        EXPECT_FALSE(result.options) << c.query;
        EXPECT_NE(result.error.find(c.named), std::string::npos) << c.query << ": " << result.error;
    }
}

TEST(WebQuery, ReplaysGiveTheKeysAtTheirTimesAndWriteBackTheSame) {
    // Each batch is a time in milliseconds and its hex codes joined by dots. Two batches may share
    // a time, and they stay separate and in order.
    const std::string text = "1250:02.82,2400:03,2400:83.01";
    WebOptionsResult result = parse_web_query("?replay=" + text + "&t=30", "launcher");
    ASSERT_TRUE(result.options) << result.error;
    const std::vector<KeyBatch>& batches = result.options->replay;
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].at, 1250 * PS_PER_MS);
    EXPECT_EQ(batches[0].codes, (std::vector<uint8_t>{0x02, 0x82}));
    EXPECT_EQ(batches[2].at, 2400 * PS_PER_MS);
    EXPECT_EQ(batches[2].codes, (std::vector<uint8_t>{0x83, 0x01}));
    EXPECT_EQ(replay_text(batches), text);
    EXPECT_EQ(replay_text({}), "");
}

TEST(WebQuery, DecodesEscapes) {
    // A bare plus is a space, while %2B is a real plus, so escapes must not be decoded before the
    // pluses are replaced.
    EXPECT_EQ(decode_query_component("a%20b+c%2B%41"), "a b c+A");
    EXPECT_EQ(decode_query_component(""), "");
    // A cut or non-hex escape gives no value at all, unlike the empty input above, which gives an
    // empty string.
    EXPECT_FALSE(decode_query_component("%"));
    EXPECT_FALSE(decode_query_component("%2"));
    EXPECT_FALSE(decode_query_component("%g0"));
}

}  // namespace
}  // namespace pc
