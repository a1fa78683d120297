/*
 * Checks how a help text is split into topics and how the viewer scrolls one topic and switches to
 * another. The viewer test queues its keys first and saves three screen rows at each key read, so
 * its checks run after Show has returned, against those saved rows.
 */
#include "platform/kit/helpview.h"

#include <gtest/gtest.h>

#include "platform/kit/script.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::kit;

namespace {

// Three topics; topic 1 is longer than the window.
std::string SmallHelp() {
    std::string s = "Help texts of the demo; this note is never shown.\r\n@@1 Main menu\r\n";
    for (int i = 1; i <= 15; ++i) s += "Menu line " + std::to_string(i) + "\r\n";
    // "@@x" has no number and "@@5x" no blank behind it, so both stay text of topic 20, while
    // "@@3" alone starts a topic with an empty title.
    s += "\r\n\r\n@@20 Pick list\r\n\tEnter chooses.\r\n@@x is text, and so is\r\n@@5x\r\n@@3\r\nLast.\r\n";
    return s;
}

}  // namespace

TEST(HelpFile, TopicsByNumberWithTheirTitlesAndLines) {
    tv::testing::TempDir t;
    t.WriteFile("DEMO.HLP", SmallHelp());
    HelpFile f;
    ASSERT_EQ(f.Open("C:\\DEMO.HLP"), 0);
    ASSERT_EQ(f.Topics().size(), 3u);
    const HelpFile::Topic* menu = f.Find(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title, "Main menu");
    EXPECT_EQ(menu->lines.size(), 15u);  // the blank lines at its end are dropped
    EXPECT_EQ(menu->lines.front(), "Menu line 1");
    const HelpFile::Topic* pick = f.Find(20);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->lines, (std::vector<std::string>{"        Enter chooses.", "@@x is text, and so is", "@@5x"}));
    ASSERT_NE(f.Find(3), nullptr);
    EXPECT_EQ(f.Find(3)->title, "");
    EXPECT_EQ(f.Find(2), nullptr);
    // A failed Open also drops the topics read before.
    EXPECT_EQ(f.Open("C:\\NONE.HLP"), 2);
    EXPECT_TRUE(f.Topics().empty());
    f.Parse("@@7 Same\nfirst\n@@7 Same again\nsecond\n");
    EXPECT_EQ(f.Find(7)->lines.front(), "first");
}

TEST(HelpWindow, ScrollsATopicAndPicksAnotherFromTheIndex) {
    KitTest kit;
    HelpFile f;
    f.Parse(SmallHelp());
    int programHelp = 0;
    // Stays at 0 because the viewer's command set binds F1 to the index and not to ccHelp.
    DefaultHooks().help = [&](int) { ++programHelp; };
    // what the screen shows at each key read
    std::vector<std::string> seen;
    // Row 5 is the top frame, row 6 the first text row and row 14 the bottom frame. False leaves
    // the queued keys to be read.
    DefaultHooks().keyReader = [&](uint16_t&) {
        seen.push_back(KitTest::Row(5) + "|" + KitTest::Row(6) + "|" + KitTest::Row(14));
        return false;
    };
    screen().Fill(1, 1, 25, 80, '.', 0x07);
    HelpWindow w;
    ASSERT_EQ(w.Init(10, 6, 70, 13, DefaultColors()), kErrNone);  // 8 rows
    w.AddHeader(" PgUp/PgDn ", HeaderEdge::BottomRight, -12, 0);
    // seen[n] is the screen before key n of this script acts, so seen[1] shows what PgDn did.
    PushKeys("<PgDn><Down><F1><Down><Enter><Esc>");
    ASSERT_TRUE(w.Show(f, 1));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_NE(seen[0].find(" Main menu "), std::string::npos);
    EXPECT_NE(seen[0].find("Menu line 1 "), std::string::npos);
    EXPECT_NE(seen[0].find(" PgUp/PgDn "), std::string::npos);
    // 15 lines in 8 rows put the start of the last page at 15 - 8 + 1 = 8.
    EXPECT_NE(seen[1].find("Menu line 8 "), std::string::npos);   // a page on: the last page
    EXPECT_NE(seen[2].find("Menu line 8 "), std::string::npos);   // it goes no further
    EXPECT_NE(seen[3].find(" Help Index "), std::string::npos);   // F1: the index of titles
    EXPECT_NE(seen[3].find(" Main menu"), std::string::npos);
    EXPECT_NE(seen[5].find(" Pick list "), std::string::npos);
    EXPECT_NE(seen[5].find("        Enter chooses."), std::string::npos);
    EXPECT_EQ(w.Topic(), 20);
    EXPECT_EQ(programHelp, 0);
    EXPECT_EQ(KitTest::Row(6), std::string(80, '.'));  // put back on closing
    // unknown topics open nothing; the index can be asked for directly
    EXPECT_FALSE(w.Show(f, 2));
    EXPECT_EQ(KitTest::Row(6), std::string(80, '.'));
    HelpWindow idx;
    ASSERT_EQ(idx.Init(10, 6, 70, 13, DefaultColors()), kErrNone);
    idx.SetIndexTitle(" Select topic to view ");
    seen.clear();
    PushKeys("<End><Enter><Esc>");
    ASSERT_TRUE(idx.Show(f, kHelpIndex));
    EXPECT_NE(seen[0].find(" Select topic to view "), std::string::npos);
    // End goes to the last title in file order, and that order is 1, 20, 3.
    EXPECT_EQ(idx.Topic(), 3);
    EXPECT_FALSE(idx.Show(HelpFile(), kHelpIndex));
}
