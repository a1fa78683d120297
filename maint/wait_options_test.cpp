/*
 * Checks ParseWaitOptions through two tables of command lines, one whose rows must leave the error
 * text empty and one whose rows must end in Usage with an exact message. Both call the parser
 * directly, so no clock, keyboard or file is involved.
 */
#include "maint/wait_options.h"

#include <gtest/gtest.h>

namespace tv::maint {
namespace {

TEST(WaitOptions, ParsesEachOptionAndTheLastOneDecides) {
    const struct {
        std::vector<std::string> args;
        WaitMode mode;
        bool forever;
        int32_t count;
        int hour, minute;
    } cases[] = {
        {{"/R:5"}, WaitMode::Release, false, 5, 0, 0},
        {{"-r:f"}, WaitMode::Release, true, 0, 0, 0},
        {{"/R:0"}, WaitMode::Release, false, 0, 0, 0},
        {{"/s:30"}, WaitMode::Seconds, false, 30, 0, 0},
        {{"  /S:7  "}, WaitMode::Seconds, false, 7, 0, 0},
        {{"/T:23:05"}, WaitMode::Until, false, 0, 23, 5},
        {{"/T:00:00"}, WaitMode::Until, false, 0, 0, 0},
        {{"/S:5", "/R:2"}, WaitMode::Release, false, 2, 0, 0},
        {{"/X", "/S:3"}, WaitMode::Seconds, false, 3, 0, 0},
        {{"/S:3", "/X"}, WaitMode::Usage, false, 3, 0, 0},
        {{"/S:3", "/?"}, WaitMode::Usage, false, 3, 0, 0},
        {{"hello", "/S:4", "world"}, WaitMode::Seconds, false, 4, 0, 0},
        {{"hello"}, WaitMode::Usage, false, 0, 0, 0},
        {{}, WaitMode::Usage, false, 0, 0, 0},
    };
    // The joined parameters label a failure, since the rows share the same checks.
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        WaitOptions o = ParseWaitOptions(c.args);
        EXPECT_EQ(o.mode, c.mode) << line;
        EXPECT_TRUE(o.error.empty()) << line;
        // Fields are compared only for the modes that use them. After "/S:3 /X" the mode is Usage,
        // yet count still holds the 3 from the first option.
        if (c.mode == WaitMode::Release) {
            EXPECT_EQ(o.forever, c.forever) << line;
        }
        if (c.mode == WaitMode::Release || c.mode == WaitMode::Seconds) {
            EXPECT_EQ(o.count, c.count) << line;
        }
        if (c.mode == WaitMode::Until) {
            EXPECT_EQ(o.hour, c.hour) << line;
            EXPECT_EQ(o.minute, c.minute) << line;
        }
    }
}

// The rows cover the separate ways a value fails: an empty one, "FOREVER" where only a single F
// counts, a letter O after a digit, a number too large at its tenth digit, an hour or minute out
// of range, and a time that is not five characters long.
TEST(WaitOptions, InvalidValuesGiveTheirTexts) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"/R:X"}, "/R option not numeric or forever."},
        {{"/R:"}, "/R option not numeric or forever."},
        {{"/R"}, "/R option not numeric or forever."},
        {{"/R:FOREVER"}, "/R option not numeric or forever."},
        {{"/S:1O"}, "/S option not numeric."},
        {{"/S:99999999999"}, "/S option not numeric."},
        {{"/S:abc", "/S:5"}, "/S option not numeric."},  // an invalid value stops the parsing
        {{"/T:24:00"}, "/T option invalid."},
        {{"/T:12:60"}, "/T option invalid."},
        {{"/T:1200"}, "/T option invalid."},
        {{"/T:9:30"}, "/T option invalid."},
    };
    for (const auto& c : cases) {
        WaitOptions o = ParseWaitOptions(c.args);
        // The parser sets the option's own mode before it reads the value, so this checks that a
        // failure puts Usage back.
        EXPECT_EQ(o.mode, WaitMode::Usage) << c.args[0];
        EXPECT_EQ(o.error, c.error) << c.args[0];
    }
}

}  // namespace
}  // namespace tv::maint
