/*
 * Drives the browser with scripted keys and compares its position and the screen's characters with
 * expected values. Lines supplies text whose digits give away the column, so a wrong sideways
 * offset shows up as wrong characters. The tests cover scrolling and its limits, rulers laid over
 * the text, and reading a file.
 */
#include "platform/kit/browser.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/kit/script.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::kit;

namespace {

// Line n: "Lnn" and then the column numbers' last digits, so every column tells where it is.
std::vector<std::string> Lines(int count, int width) {
    std::vector<std::string> v;
    for (int n = 1; n <= count; ++n) {
        char head[16];
        std::snprintf(head, sizeof head, "L%02d", n);
        // The head fills columns 1 to 3 for these counts. The digit added next belongs to column
        // size + 1, so column 4 holds '4' and column 10 holds '0'.
        std::string s = head;
        while (int(s.size()) < width) s += char('0' + (s.size() + 1) % 10);
        v.push_back(s);
    }
    return v;
}

}  // namespace

TEST(Browser, ScrollsByLinesPagesAndColumnsUpToItsLimit) {
    KitTest kit;
    KeyTable own;
    own.Bind({KeyF(3)}, 203);
    Browser b(&own);
    ASSERT_EQ(b.Init(11, 6, 50, 15, DefaultColors()), kErrNone);  // 40 columns, 10 rows
    b.SetLines(Lines(30, 250));
    // Each step starts where the one before ended. Ctrl+PgDn stops at 21, which is 30 - 10 + 1,
    // and End asks for 250 - 40 = 210 but is held at 175.
    const struct { const char* keys; int top, column; } steps[] = {
        {"<Down>", 2, 0}, {"<PgDn>", 12, 0}, {"<CtrlPgDn>", 21, 0}, {"<Down>", 21, 0}, {"<Up*2>", 19, 0},
        {"<Right*3>", 19, 3}, {"<CtrlRight>", 19, 11}, {"<Left>", 19, 10}, {"<End>", 19, 175},
        {"<Right>", 19, 175}, {"<Home>", 19, 0}, {"<Left>", 19, 0}, {"<PgUp>", 9, 0}, {"<CtrlPgUp>", 1, 0},
    };
    for (auto s : steps) {
        // F3 is bound to 203, a program command, so it ends Process after the move and lets the
        // position be checked.
        PushKeys(std::string(s.keys) + "<F3>");
        EXPECT_EQ(b.Process(), 203) << s.keys;
        EXPECT_EQ(b.TopLine(), s.top) << s.keys;
        EXPECT_EQ(b.Column(), s.column) << s.keys;
    }
    b.ScrollTo(19, 175);
    EXPECT_EQ(KitTest::Row(6).substr(10, 40), Lines(19, 250)[18].substr(175, 40));
    // Setting the limit does not move the view; the End that follows brings it from 175 to 20.
    b.SetMaxColumn(20);
    PushKeys("<End><Esc>");
    EXPECT_EQ(b.Process(), ccQuit);
    EXPECT_EQ(b.Column(), 20);
    // a short file: End stops where the longest line ends
    b.SetMaxColumn(175);
    b.SetLines({"short", std::string(50, 'x')});
    PushKeys("<End><Enter>");
    EXPECT_EQ(b.Process(), ccSelect);
    // The longest line has 50 characters and the window 40 columns, hence 10. "short" ends before
    // that, so its row must be blank.
    EXPECT_EQ(b.Column(), 10);
    EXPECT_EQ(KitTest::Row(7).substr(10, 40), std::string(40, 'x'));
    EXPECT_EQ(KitTest::Row(6).substr(10, 40), std::string(40, ' '));
    b.Erase();
}

TEST(Browser, RulersMarkColumnSpansAndScrollWithTheText) {
    KitTest kit;
    Browser b;
    ASSERT_EQ(b.Init(3, 5, 76, 14, DefaultColors()), kErrNone);  // 74 columns
    b.SetLines(Lines(20, 250));
    int file = b.AddRuler({" File ", 1, 12, true, false});
    int desc = b.AddRuler({" Description ", 14, 60, true, true});
    EXPECT_EQ(b.RulerRows(), 2);
    // Ten interior rows less the two that both rulers share.
    EXPECT_EQ(b.TextRows(), 8);
    b.Draw();
    // The interior starts at screen column 3, so text column 14 lies at offset 13 of these
    // strings.
    std::string bar = KitTest::Row(5).substr(2, 74), nums = KitTest::Row(6).substr(2, 74);
    EXPECT_EQ(bar.substr(0, 12), "\x11\xCD\xCD File \xCD\xCD\x10");
    EXPECT_EQ(bar.substr(13, 47).front(), '\x11');
    EXPECT_EQ(bar.substr(13, 47).back(), '\x10');
    EXPECT_NE(bar.substr(13, 47).find(" Description "), std::string::npos);
    EXPECT_EQ(nums.substr(0, 12), "1" + std::string(9, ' ') + "12");
    EXPECT_EQ(nums.substr(13, 47), "14" + std::string(43, ' ') + "60");
    EXPECT_EQ(screen().At(5, 3).attr, DefaultColors().Frame.color);       // the file ruler
    EXPECT_EQ(screen().At(5, 16).attr, DefaultColors().Highlight.color);  // the active one
    EXPECT_EQ(KitTest::Row(7).substr(2, 3), "L01");
    // the moved end 37 columns from the left edge: the view follows it
    b.Ruler(desc).end = 250;
    b.Ruler(file).shown = false;
    b.ShowColumn(250, 37);
    // ShowColumn asks for 250 - 37 = 213 and the limit holds it at 175. Column 250 then falls on
    // interior column 75, one past the edge.
    EXPECT_EQ(b.Column(), 175);
    nums = KitTest::Row(6).substr(2, 74);
    EXPECT_EQ(nums.substr(72, 2), "25");  // "250" cut at the window's edge
    // Both arrow heads and the title lie outside the view, which leaves nothing but the bar.
    EXPECT_EQ(KitTest::Row(5).substr(2, 74), std::string(74, '\xCD'));
    b.Erase();
}

TEST(Browser, ReadsATextFileAndReportsAMissingOne) {
    tv::testing::TempDir t;
    KitTest kit;
    // One file covers both line ends, the cut at 255 characters and the ^Z, after which "lost"
    // must not appear as a fourth line.
    t.WriteFile("DESC.TXT", "FIRST.ZIP  one\r\nSECOND.ZIP two\n" + std::string(300, 'y') + "\n\x1Alost");
    Browser b;
    ASSERT_EQ(b.Init(3, 5, 76, 14, DefaultColors()), kErrNone);
    ASSERT_EQ(b.Open("C:\\DESC.TXT"), 0);
    ASSERT_EQ(b.LineCount(), 3);
    EXPECT_EQ(b.Line(2), "SECOND.ZIP two");
    EXPECT_EQ(b.Line(3).size(), 255u);
    // Opening a missing file after a good one must also clear the lines of the first.
    EXPECT_EQ(b.Open("C:\\NONE.TXT"), 2);
    EXPECT_EQ(b.LineCount(), 0);
}
