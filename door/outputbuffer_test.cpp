/*
 * These tests drive the output path from single bytes or display text down to the output hook,
 * where each flush is recorded as one string, so that both the bytes and the number of flushes can
 * be checked. The fixture makes its own session current, and the free functions under test find
 * their state through it. Capture files are compared with what the hook received, and screen tests
 * look at the session's cells or at the local screen.
 */
#include "door/outputbuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/localscreen.h"
#include "door/session.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv::door {
namespace {

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.ownNode = &node;
        s.outputHook = [this](std::string_view b) { flushes.emplace_back(b); };
    }
    std::string All() const {
        std::string a;
        for (const auto& f : flushes) a += f;
        return a;
    }

    testing::TempDir dir;
    NodeInfoRec node{};
    DoorSession s;
    // Members are destroyed in reverse order: the scope ends before the session it refers to, and
    // the session closes a capture file left open before dir goes.
    ScopedSession use{s};
    std::vector<std::string> flushes;
};

TEST_F(OutputTest, TheBufferFlushesAtIts128thByteThroughTheTracker) {
    for (int i = 0; i < 127; ++i) EmitChar('a');
    EXPECT_TRUE(flushes.empty());
    EmitChar('b');
    ASSERT_EQ(flushes.size(), 1u);
    EXPECT_EQ(flushes[0], std::string(127, 'a') + "b");
    // The digit after 12h is the length of the hidden part: 2 hides "XY" and leaves "ok". The
    // literal is split because a hex escape would otherwise take the 2 as another digit.
    EmitText("\x12" "2XYok\x12");  // the tracker takes the field's hidden part out
    FlushOutputBuffer();
    FlushOutputBuffer();  // nothing left: no call
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_EQ(flushes[1], "ok");
}

TEST_F(OutputTest, TheCaptureFileGetsWhatTheCallerGets) {
    ASSERT_TRUE(OpenCaptureFile("C:\\CAPTURE.1", false));
    InterpretDisplayText("@1F@Hello\x12" "1Hhelp\x12\r\n");
    EXPECT_EQ(CloseCaptureFile(), 0);
    const std::string first = dir.ReadFile("CAPTURE.1");
    EXPECT_EQ(first, All());
    // Attribute 1Fh is bright white on blue, hence 1, 37 and 44 in the sequence; the hidden "H"
    // before "help" is missing from both outputs.
    EXPECT_EQ(first, "\x1b[0;1;44;37mHellohelp\r\n");

    ASSERT_TRUE(OpenCaptureFile("C:\\CAPTURE.1", true));  // continued at its end
    InterpretDisplayText("more\r\n");
    CloseCaptureFile();
    EXPECT_EQ(dir.ReadFile("CAPTURE.1"), first + "more\r\n");
    ASSERT_TRUE(OpenCaptureFile("C:\\CAPTURE.1", false));  // made new
    CloseCaptureFile();
    EXPECT_EQ(dir.ReadFile("CAPTURE.1"), "");

    EXPECT_FALSE(OpenCaptureFile("C:\\NOWHERE\\CAPTURE.1", false));
    EXPECT_FALSE(OpenCaptureFile("C:\\MISSING.1", true));
    EXPECT_FALSE(CaptureOpen());
    EXPECT_EQ(CloseCaptureFile(), 0);
}

TEST_F(OutputTest, EveryLineFeedFlushesAndCountsTheLine) {
    int lines = 0;
    s.afterLine = [&] { ++lines; };
    InterpretDisplayText("one\r\ntwo\r\n");
    EXPECT_EQ(lines, 2);
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_EQ(flushes[1], "two\r\n");
    // The 81st character does not fit the 80-column row, so the wrap raises the count from 2 to 3
    // without a line feed.
    InterpretDisplayText(std::string(80, 'x') + "y");  // a wrapped line counts too
    EXPECT_EQ(lines, 3);

    // the line count stops the output: the rest of the write is neither drawn nor sent
    s.afterLine = [&] { s.outputStopped = true; };
    // The leading line feed already sets outputStopped, so "stop" is held back as well as "hidden"
    // and the cursor's row stays blank.
    InterpretDisplayText("\r\nstop\r\nhidden");
    FlushOutputBuffer();
    EXPECT_EQ(s.local.cells[s.local.row][0].ch, ' ');
    EXPECT_EQ(All().find("hidden"), std::string::npos);
    FlushDisplayDevice("dropped");
    EXPECT_EQ(All().find("dropped"), std::string::npos);
    s.outputStopped = false;
    FlushDisplayDevice("shown");
    EXPECT_EQ(All().substr(All().size() - 5), "shown");
}

TEST_F(OutputTest, TheLocalScreenIsRedrawnOnEveryEleventhLine) {
    screen().SetRows(25);
    screen().Clear();
    for (int i = 1; i <= 10; ++i) InterpretDisplayText("L" + std::to_string(i) + "\r\n");
    // Ten lines have reached only the session's cells; the eleventh copies them all to the screen
    // at once, L1 included.
    EXPECT_EQ(screen().GetText(1, 1, 2), "  ");
    InterpretDisplayText("L11\r\n");
    EXPECT_EQ(screen().GetText(1, 1, 2), "L1");
    EXPECT_EQ(screen().GetText(11, 1, 3), "L11");
    EXPECT_EQ(screen().WhereY(), 12);
    screen().Clear();
    s.local.displayOn = false;
    // The count went back to 0 at L11, so these eleven lines reach the redraw again, this time
    // with the display off.
    for (int i = 0; i < 11; ++i) InterpretDisplayText("x\r\n");
    RedrawLocalScreen();
    EXPECT_EQ(screen().GetText(1, 1, 2), "  ");  // the display is off: nothing is drawn
}

TEST_F(OutputTest, SessionsKeepTheirOwnScreens) {
    DoorSession other;
    std::string otherSent;
    other.ownNode = &node;
    other.outputHook = [&](std::string_view b) { otherSent += b; };
    InterpretDisplayText("node one");
    {
        ScopedSession two(other);
        InterpretDisplayText("@1F@node two");
        FlushOutputBuffer();
    }
    // "node one" has waited in the first session's buffer all along; the flush inside the inner
    // scope emptied only the other session's.
    FlushOutputBuffer();
    EXPECT_EQ(s.local.cells[0][5].ch, 'o');
    EXPECT_EQ(other.local.cells[0][5].ch, 't');
    EXPECT_EQ(s.local.attr, 0x07);
    EXPECT_EQ(other.local.attr, 0x1F);
    EXPECT_EQ(All(), "node one");
    EXPECT_EQ(otherSent, "\x1b[0;1;44;37mnode two");
    InitDisplayEmulation();
    EXPECT_EQ(GetCursorState().col, 0);
    EXPECT_FALSE(s.codeValue);
}

}  // namespace
}  // namespace tv::door
