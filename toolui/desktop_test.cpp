/*
 * Draws the desktop into the test kit's 80 by 25 screen and compares whole rows of characters and
 * single attributes, for both frames and for a title too wide to fit.
 */
#include "toolui/desktop.h"

#include <gtest/gtest.h>

#include "platform/kit/script.h"
#include "platform/screen.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

TEST(Desktop, ShadeAndTitleBarInBothFrames) {
    KitTest kit;
    // The corners string runs top left, top right, bottom left, bottom right, so rows 1 and 3 take
    // two each.
    const struct { DesktopFrame frame; const char* corners; char across, down; } cases[] = {
        {DesktopFrame::Single, "\xDA\xBF\xC0\xD9", '\xC4', '\xB3'},
        {DesktopFrame::Double, "\xC9\xBB\xC8\xBC", '\xCD', '\xBA'},
    };
    const std::string title = "tvTEST Version 4.00";  // odd length: one blank more on the right
    for (auto c : cases) {
        DrawDesktop(title, 0x17, 0x31, c.frame);
        EXPECT_EQ(KitTest::Row(1), c.corners[0] + std::string(78, c.across) + c.corners[1]);
        EXPECT_EQ(KitTest::Row(2), c.down + std::string(29, ' ') + title + std::string(30, ' ') + c.down);
        EXPECT_EQ(KitTest::Row(3), c.corners[2] + std::string(78, c.across) + c.corners[3]);
        for (int row : {4, 12, 25}) EXPECT_EQ(KitTest::Row(row), std::string(80, '\xB1')) << row;
        EXPECT_EQ(screen().At(2, 40).attr, 0x31);
        EXPECT_EQ(screen().At(1, 1).attr, 0x31);
        EXPECT_EQ(screen().At(4, 1).attr, 0x17);
        EXPECT_EQ(screen().At(25, 80).attr, 0x17);
    }
    // a title wider than the bar is cut, never drawn over the frame
    DrawDesktop(std::string(90, 'x'), 0x07, 0x31, DesktopFrame::Single);
    // 90 characters against 78 columns: both frame characters survive only because the title is
    // cut before centring.
    EXPECT_EQ(KitTest::Row(2), "\xB3" + std::string(78, 'x') + "\xB3");
}
