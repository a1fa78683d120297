/*
 * Tests the screen frame by reading characters and attributes back from the screen buffer: the key
 * help row with its clock, the desktop, window placement and the restored start screen. The
 * fixture supplies a clean screen and a fake clock, so whole rows can be compared exactly.
 */
#include "node/shell.h"

#include "node/test_support.h"
#include "platform/kit/fastwrite.h"
#include "toolui/desktop.h"

namespace tv::node {
namespace {

using testing::NodeTest;

class ShellTest : public NodeTest {};

// Gives the attributes of `count` cells as two-digit hex, each followed by a space, so a run of
// colours compares as one string.
std::string Attrs(int row, int col, int count) {
    std::string s;
    for (int c = col; c < col + count; ++c) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", screen().At(row, c).attr);
        s += b;
    }
    return s;
}

TEST_F(ShellTest, KeyHelpLineWithClock) {
    clock.Set(LocalMsOf(2024, 3, 7, 9, 5, 30));
    DrawDesktop();
    ShowKeyHelp("[ESC] Exit  [ENTER] Edit node  [2] Active nodes ");
    const std::string text = "[ESC] Exit  [ENTER] Edit node  [2] Active nodes ";
    const int first = 11 + (60 - int(text.size())) / 2;
    // The 48 characters start at column 17, which leaves 6 blanks before them and 5 after, up to
    // the line at column 70.
    EXPECT_EQ(kit.Row(25), " 03-07-24\xB3" + std::string(size_t(first - 11), ' ') + text +
                               std::string(size_t(70 - first - int(text.size())), ' ') + "\xB3 09:05:30 ");
    EXPECT_EQ(screen().At(25, 10).attr, 0x1A);
    EXPECT_EQ(screen().At(25, 70).attr, 0x1A);
    EXPECT_EQ(screen().At(25, 2).attr, 0x1E);
    EXPECT_EQ(screen().At(25, 72).attr, 0x1E);
    EXPECT_EQ(Attrs(25, first, 6), "1A 1F 1F 1F 1A 1F ");  // "[ESC] "
    // The same calls must now take the second value of each colour pair, 70h for all three.
    kit::SetMonoDisplay(true);
    ShowKeyHelp("[ESC] Normal view");
    EXPECT_EQ(screen().At(25, 10).attr, 0x70);
    EXPECT_EQ(screen().At(25, 20).attr, 0x70);
    EXPECT_EQ(screen().At(25, 2).attr, 0x70);
}

TEST_F(ShellTest, DesktopAndTitleBox) {
    DrawDesktop();
    EXPECT_EQ(kit.Row(1), "\xC9" + std::string(78, '\xCD') + "\xBB");
    const std::string title = "tvNODE Version 4.0";
    // The title's 18 characters leave 60 of the 78 inner columns, 30 on each side.
    EXPECT_EQ(kit.Row(2), "\xBA" + std::string((78 - title.size()) / 2, ' ') + title +
                              std::string(78 - (78 - title.size()) / 2 - title.size(), ' ') + "\xBA");
    EXPECT_EQ(screen().At(2, 40).attr, 0x31);
    EXPECT_EQ(kit.Row(12), std::string(80, '\xB1'));
    EXPECT_EQ(screen().At(25, 40).attr, 0x1F);
}

TEST_F(ShellTest, WindowPlacement) {
    // With 25 rows, a framed height of 254 is cut to 23; the top is held at 4 and the bottom at
    // 22. Unframed windows end a row higher, at 21.
    const struct {
        int rows, height;
        bool framed;
        int top, bottom;
    } cases[] = {
        {25, 13, true, 7, 20},  {25, 23, true, 4, 22},  {25, 254, true, 4, 22}, {25, 2, true, 12, 14},
        {25, 10, false, 8, 17}, {25, 30, false, 4, 21}, {50, 13, true, 20, 33}, {50, 254, true, 4, 47},
    };
    for (const auto& c : cases) {
        // The device is given 50 rows before either screen height is set, so that the 50-row cases
        // fit.
        screen().SetDeviceRows(50);
        screen().SetRows(c.rows);
        int top = 0, bottom = 0;
        PlaceWindow(c.height, c.framed, top, bottom);
        EXPECT_EQ(top, c.top) << c.rows << " " << c.height;
        EXPECT_EQ(bottom, c.bottom) << c.rows << " " << c.height;
    }
}

TEST_F(ShellTest, RestoreGivesBackScreenCursorAndLineMode) {
    screen().SetDeviceRows(50);
    screen().PutText(5, 5, "before", 0x07);
    screen().GotoXY(7, 9);
    screen().SetCursorShape(CursorShape::Insert);
    // Saving with `true` also switches to 50 rows, so the restore has to bring back 25 as well as
    // the text and cursor.
    toolui::SaveStartScreen(true);
    EXPECT_EQ(screen().Rows(), 50);
    DrawDesktop();
    kit::HiddenCursor();
    toolui::RestoreStartScreen();
    EXPECT_EQ(screen().Rows(), 25);
    EXPECT_EQ(screen().GetText(5, 5, 6), "before");
    EXPECT_EQ(screen().WhereX(), 7);
    EXPECT_EQ(screen().WhereY(), 9);
    EXPECT_EQ(screen().Shape(), CursorShape::Insert);
    toolui::RestoreStartScreen();  // nothing saved any more: nothing happens
    EXPECT_EQ(screen().GetText(5, 5, 6), "before");
}

}  // namespace
}  // namespace tv::node
