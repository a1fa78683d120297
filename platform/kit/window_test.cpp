/*
 * Draws windows and CRT text on the screen, then compares pieces of its rows with the expected
 * characters; the collection test checks growth under a memory budget instead. Each test creates a
 * KitTest before touching anything else. Screen rows and columns count from 1 but substr counts
 * from 0, so screen column 10 is index 9.
 */
#include "platform/kit/window.h"

#include <gtest/gtest.h>

#include "platform/kit/collection.h"
#include "platform/kit/script.h"

using namespace tv;
using namespace tv::kit;

TEST(Window, FrameTitleSeparatorAndEraseRestoresTheScreen) {
    KitTest kit;
    screen().Fill(1, 1, 25, 80, 0xB1, 0x07);
    auto before = screen().Save(1, 1, 25, 80);
    Window w;
    // These corners bound the interior, and the frame lies one cell outside it: rows 5 to 10,
    // columns 10 to 31. That makes each framed row 22 cells wide, 20 of them interior.
    ASSERT_EQ(w.Init(11, 6, 30, 9, DefaultColors(), wStandard | wDoubleFrame), kErrNone);
    w.SetTitle(" Box ");
    w.AddSeparator(2, " Half ");
    w.Draw();
    // The title leaves 20 - 5 = 15 cells of line; the odd one goes to the right, giving 7 and 8.
    EXPECT_EQ(KitTest::Row(5).substr(9, 22), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD Box \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(KitTest::Row(7).substr(9, 22), "\xC7" + std::string(7, char(0xC4)) + " Half " + std::string(7, char(0xC4)) + "\xB6");
    EXPECT_EQ(KitTest::Row(6).substr(9, 22), "\xBA" + std::string(20, ' ') + "\xBA");
    w.WriteAt(1, 19, "abc", 0x1E);  // clipped to the interior
    EXPECT_EQ(KitTest::Row(6).substr(28, 3), "ab\xBA");
    w.Erase();
    EXPECT_EQ(screen().Save(1, 1, 25, 80), before);
}

TEST(Window, InitRefusesWhatDoesNotFit) {
    KitTest kit;
    Window w;
    // A frame needs a free cell on every side of the interior: 2,2 to 79,24 just fits an 80 by 25
    // screen, while y2 = 25 would put the bottom line on row 26.
    const struct { int x1, y1, x2, y2; uint16_t opt; int want; } cases[] = {
        {1, 1, 80, 25, 0, kErrNone}, {1, 1, 80, 25, wFramed, kErrInit}, {2, 2, 79, 24, wFramed, kErrNone},
        {10, 5, 9, 5, 0, kErrInit},  {2, 2, 79, 25, wFramed, kErrInit},
    };
    for (auto c : cases) EXPECT_EQ(w.Init(c.x1, c.y1, c.x2, c.y2, DefaultColors(), c.opt), c.want) << c.x2 << " " << c.y2;
}

TEST(Window, HeadersOnCornersAndEdges) {
    KitTest kit;
    Window w;
    ASSERT_EQ(w.Init(5, 5, 40, 10, DefaultColors(), wStandard), kErrNone);
    w.AddHeader(" F2 Save ", HeaderEdge::TopLeft, 1, 0);
    // A negative offset still counts from the frame's corner: the right edge is column 41, so the
    // text starts at 41 - 10 = 31 and its ten characters end just before the corner.
    w.AddHeader(" F10 Done ", HeaderEdge::BottomRight, -10, 0);
    w.AddHeader("off-screen", HeaderEdge::TopLeft, -10, 0);  // not drawn: its column would be below 1
    w.Draw();
    EXPECT_EQ(KitTest::Row(4).substr(4, 9), " F2 Save ");
    EXPECT_EQ(KitTest::Row(11).substr(30, 11), " F10 Done \xD9");
    EXPECT_EQ(KitTest::Row(4).find("screen"), std::string::npos);
}

TEST(CrtWindow, WrapsScrollsAndClears) {
    KitTest kit;
    CrtWindow& w = crt();
    w.Set(11, 3, 15, 4);
    w.TextAttr = 0x1E;
    w.ClrScr();
    // The window is 5 columns by 2 rows: "abcde" fills the first, "fg" wraps to the second, and
    // the line feed there scrolls.
    w.Write("abcdefg\r\nxy");
    EXPECT_EQ(KitTest::Row(3).substr(10, 5), "fg   ");  // the first row scrolled away
    EXPECT_EQ(KitTest::Row(4).substr(10, 5), "xy   ");
    EXPECT_EQ(w.WhereX(), 3);
    w.GotoXY(2, 1);
    w.ClrEol();
    EXPECT_EQ(KitTest::Row(3).substr(10, 5), "f    ");
    EXPECT_EQ(screen().At(3, 12).attr, 0x1E);
    w.Whole();
}

TEST(Collection, GrowsByItsStepAndTestsForLowMemoryFirst) {
    KitTest kit;
    Collection<int> c;
    for (int i = 0; i < 45; ++i) ASSERT_TRUE(c.Insert(std::make_unique<int>(i)));
    EXPECT_EQ(c.Limit(), 60);
    ASSERT_TRUE(c.AtInsert(2, std::make_unique<int>(100)));
    EXPECT_EQ(*c.At(2), 100);
    EXPECT_EQ(*c.At(3), 2);
    c.AtFree(2);
    EXPECT_EQ(*c.At(2), 2);
    EXPECT_FALSE(c.AtInsert(99, std::make_unique<int>(1)));
    {
        // The list holds 45 items with room for 60, so 15 inserts need no growth and succeed even
        // with low memory.
        ScopedMemBudget low(kLowMemoryPool - 1);
        EXPECT_TRUE(LowMemory());
        for (int i = c.Count(); i < 60; ++i) EXPECT_TRUE(c.Insert(std::make_unique<int>(i)));  // room is left
        EXPECT_FALSE(c.Insert(std::make_unique<int>(0)));  // a growth would be needed
        EXPECT_EQ(c.Count(), 60);
    }
    EXPECT_TRUE(c.Insert(std::make_unique<int>(0)));
    EXPECT_EQ(c.Limit(), 80);
}
