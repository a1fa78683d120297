/*
 * Checks the shell's text and layout arithmetic directly, and its help, desktop and key line by
 * what they leave on the screen. Type queues the keys before the call that consumes them, and a
 * position from Mark limits a later Saw to what was drawn since.
 */
#include "survedit/shell.h"

#include "platform/dosfs.h"
#include "platform/kit/helpview.h"
#include "survedit/help.h"
#include "survedit/qlist.h"
#include "survedit/test_support.h"

namespace tv::survedit {
namespace {

using ShellTest = testing::EditorTest;

TEST(SurvShell, HeaderTextsAndPlaces) {
    EXPECT_EQ(HeaderText("F2", "Save"), "\x01   F2\x01 Save   ");
    EXPECT_EQ(HeaderText("F9", "Print", 2), "\x01  F9\x01 Print   ");
    EXPECT_EQ(HeaderText("F10", "Print", 1, 11), "\x01 F10\x01 Print ");
    // 18 visible characters against a width of 5: nothing is cut and nothing is padded.
    EXPECT_EQ(HeaderText("F10", "A longer word", 1, 5), "\x01 F10\x01 A longer word");

    kit::KitTest kit;  // 25 rows
    const struct {
        int count, top, bottom, y1, y2;
    } cases[] = {
        {3, 4, 20, 12, 14},   // centred
        {30, 4, 20, 4, 20},   // the whole span, scrolling
        {17, 4, 20, 4, 20},   // just fits
        {1, 14, 20, 14, 14},  // centred would start above the span
    };
    for (const auto& c : cases) {
        int y1 = 0, y2 = 0;
        PlaceRows(c.count, c.top, c.bottom, y1, y2);
        EXPECT_EQ(y1, c.y1) << c.count;
        EXPECT_EQ(y2, c.y2) << c.count;
    }
}

TEST(SurvShell, HelpTextHasATopicForEveryWindowAndFitsItsWindow) {
    kit::HelpFile file;
    file.Parse(SurvEditHelpText());
    // Relies on the topic numbers running without gaps between these two.
    for (int t = kHelpLanguages; t <= kHelpPacker; ++t) EXPECT_NE(file.Find(t), nullptr) << t;
    for (const auto& topic : file.Topics())
        for (const std::string& line : topic.lines) EXPECT_LE(line.size(), 58u) << topic.number << ": " << line;
}

TEST_F(ShellTest, HelpOpensTheTopicOfTheWindow) {
    // F1 opens help over the list, the first Esc closes it and the second leaves the list.
    Type({"<F1>", "<Esc>", "<Esc>"});
    RunQuestionList();
    EXPECT_TRUE(Saw("Ins    insert a blank question here"));
    EXPECT_TRUE(Saw(" PgUp/PgDn "));

    size_t from = Mark();
    Type({"<Enter>", "<Esc>"});
    SurvHelp(0);  // a window without a topic
    EXPECT_TRUE(Saw("Sorry, no help available.", from));
    EXPECT_TRUE(Saw(" Help Index ", from));

    // With the file still there the help window would open instead of the message, so a failed
    // delete ends the test.
    ASSERT_EQ(dos::Delete(kHelpFileName), 0);
    from = Mark();
    Type({"<Enter>"});
    SurvHelp(kHelpQuestionList);
    EXPECT_TRUE(Saw("No Help file found!", from));
    EXPECT_TRUE(pieces.empty());
}

TEST_F(ShellTest, DesktopAndKeyLine) {
    DrawDesktop();
    EXPECT_NE(Row(2).find(kTitle), std::string::npos);
    EXPECT_EQ(Row(10), std::string(80, '\xB1'));
    ShowKeys("[F1] Help [ESC] Exit");
    EXPECT_EQ(Row(25).substr(10, 22), "\xB3 [F1] Help [ESC] Exit");
    EXPECT_EQ(Row(25).substr(1, 8), "12:00:00");
    // substr counts from 0 and At from 1: the bar at index 10 is column 11, which puts the bracket
    // in column 13.
    EXPECT_EQ(screen().At(25, 13).attr, 0x1A);  // "[" and "]" stand out
    EXPECT_EQ(screen().At(25, 14).attr, 0x1F);
}

}  // namespace
}  // namespace tv::survedit
