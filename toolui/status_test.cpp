/*
 * Checks what the status window, progress bar, spinner, key line and idle clock leave on a test
 * screen. A KitTest is built first in each test, the service then writes, and the result is read
 * back as a whole row or as single cells. Row strings are indexed from 0 while screen columns
 * count from 1, so column 12 is index 11.
 */
#include "toolui/status.h"

#include <gtest/gtest.h>

#include "platform/kit/script.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

TEST(ProgressBar, CellsAndTextsIncludingCountsBeyondFourGigabytes) {
    KitTest kit;
    // 0xB2 is an empty cell, 0xDB a filled one. Fractions are cut, not rounded: 100 of 200 fills
    // 23 of 47 cells (23.5), and 4999999999 of 5000000000 gives 46 cells and 99.9%. A total of 0
    // leaves the bar empty; a count above the total stops at 100%.
    const struct { int64_t total, done; int cells; uint8_t ch; const char* text; } cases[] = {
        {0, 5, 47, 0xB2, "  0.0%"},
        {200, 100, 23, 0xDB, " 50.0%"},
        {100, 150, 47, 0xDB, "100.0%"},
        {6000000000LL, 3000000000LL, 23, 0xDB, " 50.0%"},
        {5000000000LL, 4999999999LL, 46, 0xDB, " 99.9%"},
        {8000000000LL, 1000000000LL, 5, 0xDB, " 12.5%"},
    };
    for (auto c : cases) {
        screen().Clear();
        TProgressBar bar;
        bar.Init(12, 10, 56);
        EXPECT_EQ(bar.BarWidth, 47);
        bar.Update(c.total, c.done);
        std::string row = KitTest::Row(10);
        EXPECT_EQ(int(std::count(row.begin() + 11, row.begin() + 11 + 47, char(c.ch))), c.cells) << c.done;
        EXPECT_EQ(row.substr(11 + 48, 6), c.text) << c.done;
    }
    TProgressBar bar;
    bar.Init(12, 10, 56);
    bar.Done();
    EXPECT_EQ(KitTest::Row(10).substr(59, 6), "100.0%");
    EXPECT_EQ(KitTest::Row(10)[66], '*');
}

TEST(Spinner, NinePhases) {
    KitTest kit;
    TSpinner s;
    s.Init(5, 3, 0x1F, 0x70);
    std::string seen;
    for (int i = 0; i < 9; ++i) {
        s.Step();
        seen += KitTest::Row(3)[4];
    }
    EXPECT_EQ(seen, "-\\\xB3/-\\\xB3/-");
    EXPECT_EQ(screen().At(3, 5).attr, 0x1F);
    SetMonoDisplay(true);
    s.Init(5, 3, 0x1F, 0x70);
    s.Done();
    EXPECT_EQ(screen().At(3, 5).ch, '*');
    EXPECT_EQ(screen().At(3, 5).attr, 0x70);
}

TEST(StatusWindow, TitleBarAndDone) {
    KitTest kit;
    TStatusWindow w;
    ASSERT_EQ(ShowStatusBox(w, DefaultColors()), kErrNone);
    EXPECT_NE(KitTest::Row(9).find(" STATUS "), std::string::npos);
    // 1 of 4 is 11.75 of the 47 cells, so 11 are filled and the twelfth is still empty.
    w.Update(4, 1);
    EXPECT_EQ(KitTest::Row(13).substr(11, 12), std::string(11, char(0xDB)) + char(0xB2));
    w.Done();
    EXPECT_FALSE(KitTest::Shows("STATUS"));
}

TEST(KeyLine, BracketsHighlightedAndTheClock) {
    KitTest kit;
    kit.clock.Set(LocalMsOf(2024, 3, 1, 9, 5, 3));
    ShowKeyLine("[F1] Help");
    std::string row = KitTest::Row(25);
    // A one-digit hour is padded with a blank, which keeps the bar at column 11.
    EXPECT_EQ(row.substr(0, 21), "  9:05:03 \xB3 [F1] Help");
    EXPECT_EQ(screen().At(25, 13).attr, 0x1A);
    EXPECT_EQ(screen().At(25, 14).attr, 0x1F);
    EXPECT_EQ(screen().At(25, 16).attr, 0x1A);
    EXPECT_EQ(screen().At(25, 11).attr, 0x1A);
    EXPECT_EQ(screen().At(25, 2).attr, 0x1E);
}

TEST(IdleClock, RedrawsTheClockOnlyWhileNoKeyWaits) {
    KitTest kit;
    kit.clock.Set(LocalMsOf(2024, 3, 1, 23, 59, 59));
    keyboard().Push('a');
    EXPECT_TRUE(IdleClock());
    EXPECT_EQ(KitTest::Row(25).substr(1, 8), std::string(8, ' '));
    keyboard().Clear();
    // The slice must take less than a second of that clock, or the row would already show
    // midnight.
    EXPECT_FALSE(IdleClock());  // the time slice passes on the test's clock
    EXPECT_EQ(KitTest::Row(25).substr(1, 8), "23:59:59");
    kit.clock.Advance(1000);
    IdleClock();
    EXPECT_EQ(KitTest::Row(25).substr(1, 8), " 0:00:00");
    EXPECT_EQ(HexDigitValue('b'), 11);
    EXPECT_EQ(HexDigitValue('G'), 0);
}
