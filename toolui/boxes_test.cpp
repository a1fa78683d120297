/*
 * Drives the boxes with queued keys and mouse events and checks their size, the answer and what is
 * left in the queues. Events are pushed before Process, which then runs until one of them ends the
 * box, so a script has to contain an event that does. The last test covers the colour header's two
 * attributes and the error for a plain header.
 */
#include "toolui/boxes.h"

#include <gtest/gtest.h>

#include "platform/kit/script.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

namespace {
// The interior width of the box drawn on the screen: the run of cells between its side frames on
// the message row.
int BoxWidthOnScreen() {
    // The box's interior starts at row 11, so row 13 crosses its side frames.
    std::string row = KitTest::Row(13);
    size_t l = row.find('\xBA'), r = row.rfind('\xBA');
    return l == std::string::npos ? -1 : int(r - l - 1);
}
}  // namespace

TEST(OkBox, WidthFollowsTheMessageWithinTheScreen) {
    KitTest kit;
    const struct { std::string message; int width; } cases[] = {
        {"Printing complete...", 22}, {"Done.", 12}, {"123456789", 12}, {"1234567890", 12}, {std::string(100, 'x'), 78},
    };
    for (const auto& c : cases) {
        TOkBox box;
        ASSERT_EQ(box.InitMessage(" Status ", c.message, DefaultColors()), kErrNone);
        EXPECT_EQ(box.Width(), c.width) << c.message.size();
        PushKeys("<Enter>");
        int seen = -1;
        DefaultHooks().idle = nullptr;
        // The box has to be measured while Process runs, since Done takes it off the screen. The
        // hook reads the width on its first call only and returns false without a key, so the
        // queued Enter still ends the box.
        box.Processor().hooks.keyReader = [&](uint16_t&) {
            if (seen < 0) seen = BoxWidthOnScreen();
            return false;
        };
        box.Process();
        EXPECT_EQ(seen, c.width);
        EXPECT_TRUE(KitTest::Shows(c.message.substr(0, size_t(c.width - 2))));
        box.Done();
    }
    EXPECT_FALSE(KitTest::Shows("Status"));  // the screen came back
}

TEST(OkBox, KeysAndTheMouseRuleOfPressAndRelease) {
    KitTest kit;
    for (const char* keys : {"o", "O", "<Enter>", "<Esc>", "<RButton>", "<Alt+K>"}) {
        PushKeys(keys);
        EXPECT_TRUE(ShowOkBox(" Status ", "Printing complete...", DefaultColors())) << keys;
        // Nothing left over shows that the box took the key itself.
        EXPECT_EQ(keyboard().Pending(), 0u) << keys;
    }
    TOkBox box;
    ASSERT_EQ(box.InitMessage(" Status ", "Printing complete...", DefaultColors()), kErrNone);
    // A cell inside the label, in screen positions; two rows above it is still inside the box, so
    // the press stays tracked.
    int row = box.Y1() + box.ButtonRow() - 1, col = box.X1() + box.ButtonCol() + 2;
    PushPress(col, row);
    PushMove(col, row - 2);      // off the button: it looks up
    PushRelease(col, row - 2);   // released elsewhere: the box stays
    // No command of the box, so it must change nothing.
    PushKeys("x");
    PushPress(col, row);
    PushRelease(col, row);       // released on the button: done
    PushKeys("<Enter>");         // left for the next reader
    box.Process();
    box.Done();
    // The Enter still waiting proves that the second release ended the box and not the key.
    EXPECT_EQ(keyboard().Pending(), 1u);
}

TEST(YesNoBox, WidthsKeysAndDefault) {
    KitTest kit;
    const struct { const char* keys; bool defaultYes; int answer; } cases[] = {
        {"<Enter>", false, 0}, {"<Tab><Enter>", false, 1}, {"<Enter>", true, 1}, {"y", false, 1}, {"N", true, 0},
        {"qy", false, 1},  {"<Esc>", true, 0}, {"<RButton>", true, 0}, {"<Alt+Y>", false, 1}, {"<Alt+N>", true, 0},
    };
    for (auto c : cases) {
        PushKeys(c.keys);
        // In "qy" the q is ignored and the y answers; Tab then Enter turns a default of No into
        // Yes.
        EXPECT_EQ(AskYesNo(" Question ", "Delete it?", DefaultColors(), c.defaultYes), c.answer) << c.keys;
        EXPECT_EQ(YesNoAnswer(), c.answer);
    }
    TYesNoBox wide, narrow;
    ASSERT_EQ(wide.Init("", std::string(60, 'q'), DefaultColors(), false), kErrNone);
    ASSERT_EQ(narrow.Init("", "Sure?", DefaultColors(), false), kErrNone);
    EXPECT_EQ(wide.Width(), 62);
    EXPECT_EQ(narrow.Width(), 25);
    // Half of 25 is 12 in whole numbers, so the left column is 29.
    EXPECT_EQ(narrow.X1(), 40 - 12 + 1);
    EXPECT_EQ(narrow.Y1(), 11);
}

TEST(YesNoBox, PressedOnYesReleasedOnNoAnswersNo) {
    KitTest kit;
    TYesNoBox box;
    ASSERT_EQ(box.Init("", "Discard changes?", DefaultColors(), true), kErrNone);
    int row = box.Y1() + box.ButtonRow() - 1;
    int yes = box.X1() + box.YesCol() + 3, no = box.X1() + box.NoCol() + 3;
    PushPress(yes, row);
    PushMove(no, row);
    PushRelease(no, row);
    // The tv:: is spelled out because the C library has a clock() too, and the plain name could be
    // ambiguous.
    int64_t before = tv::clock().LocalMs();
    box.Process();
    EXPECT_FALSE(box.Answer());
    EXPECT_EQ(tv::clock().LocalMs(), before);  // a mouse answer has no press delay
    box.Done();
    // Pushed only after Done, which flushes the mouse events.
    PushPress(yes, row);
    PushRelease(yes, row + 1);  // released off the buttons: the box stays
    PushKeys("<Enter>");        // and the focused Yes answers
    EXPECT_EQ(AskYesNo("", "Discard changes?", DefaultColors(), true), 1);
}

// A click anywhere on a button's ten cells is that button's answer, whatever the default.
TEST(YesNoBox, AClickOnEachCellOfAButtonIsItsAnswer) {
    KitTest kit;
    for (bool yesButton : {true, false}) {
        for (int cell = 0; cell < 10; ++cell) {
            TYesNoBox box;
            // The default is the opposite of the button clicked, so the expected answer cannot
            // come from the default.
            ASSERT_EQ(box.Init("", "Discard changes?", DefaultColors(), !yesButton), kErrNone);
            const int row = box.Y1() + box.ButtonRow() - 1;
            // YesCol() and NoCol() are interior columns counted from 1, hence the - 1 to reach the
            // label's first screen cell.
            const int col = box.X1() + (yesButton ? box.YesCol() : box.NoCol()) - 1 + cell;
            PushPress(col, row);
            PushRelease(col, row);
            box.Process();
            EXPECT_EQ(box.Answer(), yesButton) << (yesButton ? "Yes" : "No") << " cell " << cell;
            box.Done();
        }
    }
}

TEST(ColorHeader, SwitchesAttributesAndRefusesPlainHeaders) {
    KitTest kit;
    int reported = 0;
    DefaultHooks().error = [&](int code) { reported = code; };
    Window w;
    ASSERT_EQ(w.Init(4, 6, 77, 20, DefaultColors(), wStandard), kErrNone);
    int plain = w.AddHeader(" Loaded ", HeaderEdge::TopCentre);
    int save = AddColorHeader(w, "\x01   F2\x01 Save ", HeaderEdge::TopLeft, 1, 0, NormalHeader());
    w.Draw();
    // The switch characters take no cells: the 11 characters fill columns 4 to 14, with the 2 of
    // F2 in column 8 and the a of Save in 11.
    EXPECT_EQ(KitTest::Row(5).substr(3, 11), "   F2 Save ");
    // The window is already drawn, so the new colours must show without another Draw.
    SetHeaderColor(w, save, HighlightHeader());
    EXPECT_EQ(screen().At(5, 8).attr, 0x3F);   // the key name
    EXPECT_EQ(screen().At(5, 11).attr, 0x3E);  // the word
    SetHeaderColor(w, plain, HighlightHeader());
    EXPECT_EQ(reported, kErrHeaderKind);
    EXPECT_EQ(w.LastError(), kErrHeaderKind);
}
