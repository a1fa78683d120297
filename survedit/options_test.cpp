/*
 * Feeds argument lists to ParseSurvEditArgs and compares every field of the result, then checks
 * the message for a script that cannot be loaded and the trimming of the time mask.
 */
#include "survedit/options.h"

#include <gtest/gtest.h>

namespace tv::survedit {
namespace {

TEST(SurvEditOptions, SwitchesAndScripts) {
    // Each case is filled by position in the order arguments, mono, colour, fifty, usage, scripts,
    // so a new flag needs its value at the same place in every row.
    const struct {
        std::vector<std::string> args;
        bool mono, colour, fifty, usage;
        std::vector<std::string> scripts;
    } cases[] = {
        {{}, false, false, false, false, {}},
        {{"/M"}, true, false, false, false, {}},
        {{"-m"}, true, false, false, false, {}},
        {{"/c", "/5"}, false, true, true, false, {}},
        {{"/?"}, false, false, false, true, {}},
        {{"/X"}, false, false, false, true, {}},
        {{"/MC"}, false, false, false, false, {"MC.DAT"}},
        {{"ques1"}, false, false, false, false, {"QUES1.DAT"}},
        {{"C:\\BBS\\QUES\\quesnew.bak", "/m"}, true, false, false, false, {"C:\\BBS\\QUES\\QUESNEW.BAK"}},
    };
    for (const auto& c : cases) {
        SurvEditOptions o = ParseSurvEditArgs(c.args);
        // Only the first argument labels a failure; the empty list has none, and indexing it would
        // be undefined.
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(o.mono, c.mono) << what;
        EXPECT_EQ(o.colour, c.colour) << what;
        EXPECT_EQ(o.fiftyLines, c.fifty) << what;
        EXPECT_EQ(o.usage, c.usage) << what;
        EXPECT_EQ(o.scripts, c.scripts) << what;
    }
    EXPECT_EQ(UnableToLoadMessage("QUES9.DAT"), "Unable to load QUES9.DAT.");
}

TEST(SurvEditOptions, TimePictureLosesTheAmPmMarkers) {
    EXPECT_EQ(TimePicture("HH:MM"), "HH:MM");
    // The E goes, then the T it uncovers; the blank before them stays.
    EXPECT_EQ(TimePicture("HH:MM TE"), "HH:MM ");
    EXPECT_EQ(TimePicture("HH:MMT"), "HH:MM");
    EXPECT_EQ(TimePicture("HH:MMET"), "HH:MME");  // only a final E goes first
    EXPECT_EQ(TimePicture(""), "");
    // the pictures' letters in lower case are the same markers: "hh:mm:ss te" is 12-hour time
    EXPECT_EQ(TimePicture("hh:mm:ss te"), "hh:mm:ss ");
    EXPECT_EQ(TimePicture("hh:mmt"), "hh:mm");
    EXPECT_EQ(TimePicture("hh:mm"), "hh:mm");
}

}  // namespace
}  // namespace tv::survedit
