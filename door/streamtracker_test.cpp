#include "door/streamtracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session.h"

namespace tv::door {
namespace {

const std::string E = "\x1b";

class RecordingSink : public CallerSink {
public:
    void SendString(std::string_view bytes) override { sent += bytes; }
    std::string sent;
};

class TrackerTest : public ::testing::Test {
protected:
    std::string Track(std::string_view bytes) {
        std::string out = "kept";
        const size_t n = TrackOutputStream(bytes, out);
        EXPECT_EQ(n, out.size() - 4);  // appended behind what was there
        return out.substr(4);
    }
    void Rip() { s.terminalType = 4; }

    DoorSession s;
    ScopedSession use{s};
    RecordingSink sink;
    StreamTracker& t = s.tracker;
};

TEST_F(TrackerTest, FieldsReachTheCallerAsTheirLabels) {
    EXPECT_EQ(Track("abcd\x12" "2XYHELP\x12 end"), "abcdHELP end");
    ASSERT_EQ(t.fields.size(), 1u);
    const HotSpotField& f = t.fields[0];
    EXPECT_EQ(f.StartCol, 5);  // the field begins at column 5
    EXPECT_EQ(f.EndCol, 8);
    EXPECT_EQ(f.TopRow, 1);
    EXPECT_EQ(f.BottomRow, 1);
    EXPECT_EQ(f.Text.str(), "XY");
    EXPECT_EQ(f.Invert, 1);
    EXPECT_EQ(f.EndWithCr, 1);
}

TEST_F(TrackerTest, KindsOfFieldsAndBrokenOnes) {
    const struct { std::string in; std::string out; int fields; std::string text; int cr; } cases[] = {
        {"\x13" "1NNo\x13", "No", 1, "N", 0},                  // ^S: never a carriage return
        {"\x14" "1YYes\x14", "Yes", 1, "Y", 1},                // ^T: as the session says
        {"\x12" "0Enter\x12", "Enter", 1, "", 1},
        {"\x12" "xy", "xy", 0, "", 0},                          // no digit: no field
        {"\x12" "9ABCDEFGHIJlabel\x12", "Jlabel", 1, "ABCDEFGHI", 1},  // nine hidden characters at most
        {"\x12" "1Aa\x13" "b\x12", "ab", 1, "A", 1},           // another marker inside is dropped
        {"\x12" "2A", "", 0, "", 0},                            // still open at the end
    };
    for (const auto& c : cases) {
        ResetStreamTracker();
        EXPECT_EQ(Track(c.in), c.out) << c.in;
        ASSERT_EQ(int(t.fields.size()), c.fields) << c.in;
        if (c.fields) {
            EXPECT_EQ(t.fields[0].Text.str(), c.text) << c.in;
            EXPECT_EQ(t.fields[0].EndWithCr, c.cr) << c.in;
        }
    }
    ResetStreamTracker();
    t.tFieldsEndWithCr = false;
    Track("\x14" "1YYes\x14");
    EXPECT_EQ(t.fields[0].EndWithCr, 0);
}

TEST_F(TrackerTest, AtMost64FieldsAndTheWindowScrollsThem) {
    for (int i = 0; i < 70; ++i) Track("\x12" "1" + std::string(1, char('A' + i % 26)) + "x\x12");
    ASSERT_EQ(t.fields.size(), 64u);
    EXPECT_EQ(t.fields.front().Text.str(), "G");  // the oldest six were dropped

    // the window has 41 rows: at its last row a line feed moves the fields up with the text,
    // and the one on the first row leaves
    ResetStreamTracker();
    for (int i = 0; i < 41; ++i) Track("\x12" "1" + std::string(1, char('A' + i % 26)) + "z\x12\r\n");
    ASSERT_EQ(t.fields.size(), 40u);
    EXPECT_EQ(t.fields.front().Text.str(), "B");
    EXPECT_EQ(t.fields.front().TopRow, 1);
    EXPECT_EQ(t.fields.back().TopRow, 40);
    EXPECT_EQ(t.row, 41);
    Track("\f");
    EXPECT_TRUE(t.fields.empty());
    EXPECT_EQ(t.row, 1);
}

TEST_F(TrackerTest, CursorMovesLikeTheInterpreter) {
    const struct { std::string in; int col, row; } cases[] = {
        {"abc", 4, 1},
        {"abc\b\b\b\b", 1, 1},
        {"ab\r", 1, 1},
        {"\n\n", 1, 3},
        {E + "[5;10H", 10, 5},
        {E + "[H", 1, 1},
        {E + "[5;90H", 1, 1},           // outside the window: ignored
        {E + "[3B" + E + "[2C", 3, 4},
        {E + "[B" + E + "[0A", 1, 2},
        {E + "[10;10H" + E + "[2J", 1, 1},
        {E + "[10;10H" + E + "[J", 10, 10},
        {E + "[3;3H" + E + "[s" + E + "[H" + E + "[u", 3, 3},
        {E + "[99C", 80, 1},
        {std::string(80, 'x'), 1, 2},   // passing the last column wraps
        {E + "[41;1H\n", 1, 41},
    };
    for (const auto& c : cases) {
        ResetStreamTracker();
        Track(c.in);
        EXPECT_EQ(t.col, c.col) << c.in.substr(1);
        EXPECT_EQ(t.row, c.row) << c.in.substr(1);
    }
}

TEST_F(TrackerTest, RipLinesSetTheTextWindowForARipCaller) {
    int clears = 0;
    s.clearHook = [&] { ++clears; };
    Rip();
    // a window of 40 x 16 cells at column 11, row 6, fonts and the row limits
    const struct { std::string cmd; int cols, rows, left, top, cw, ch; bool wrap; } windows[] = {
        {"|w0000270F10", 80, 16, 1, 1, 8, 8, true},
        {"|w0A051D0K00", 40, 16, 11, 6, 8, 8, false},
        {"|w00001Z1Z02", 72, 24, 1, 1, 8, 14, false},  // font 2: ends by row 24
        {"|w0010101Z14", 37, 1, 1, 37, 16, 14, true},      // font 4 below row 24: one row is left
        {"|w0000271Z01", 80, 42, 1, 1, 7, 8, false},   // font 1: ends by row 42
    };
    for (const auto& w : windows) {
        ResetStreamTracker();
        clears = 0;
        EXPECT_EQ(Track("!" + w.cmd + "\r\n"), "!" + w.cmd + "\r\n");
        EXPECT_EQ(t.winCols, w.cols) << w.cmd;
        EXPECT_EQ(t.winRows, w.rows) << w.cmd;
        EXPECT_EQ(t.winLeft, w.left) << w.cmd;
        EXPECT_EQ(t.winTop, w.top) << w.cmd;
        EXPECT_EQ(t.cellWidth, w.cw) << w.cmd;
        EXPECT_EQ(t.cellHeight, w.ch) << w.cmd;
        EXPECT_EQ(t.wrap, w.wrap) << w.cmd;
        EXPECT_EQ(clears, 1) << w.cmd;
        EXPECT_TRUE(t.skipLineCount) << w.cmd;  // the RIP line does not count as a line
    }

    ResetStreamTracker();
    clears = 0;
    Track("!|w0000270F10|g0A05\r");
    EXPECT_EQ(t.col, 11);
    EXPECT_EQ(t.row, 6);
    Track("\x01|*\r");  // ^A starts a RIP line anywhere; |* resets the window and homes
    EXPECT_EQ(t.winRows, 41);
    EXPECT_EQ(t.col, 1);
    EXPECT_EQ(clears, 2);
    Track("x\x02|H|e\r");
    EXPECT_EQ(clears, 4);
    // a backslash escapes a bar, and one before the line end continues the line
    t.skipLineCount = false;
    Track("!|g0A\\\r\n05\r");
    EXPECT_EQ(t.col, 11);
    EXPECT_EQ(t.row, 6);
    EXPECT_TRUE(t.skipLineCount);
    Track("after");
    EXPECT_EQ(t.state, StreamTracker::kPlain);
}

TEST_F(TrackerTest, ForOtherCallersABangIsText) {
    Track("!|w0A05131400\r\n\x12" "1Xok\x12");
    EXPECT_EQ(t.winCols, 80);
    EXPECT_FALSE(t.skipLineCount);
    ASSERT_EQ(t.fields.size(), 1u);  // and fields in the line are still fields
}

TEST_F(TrackerTest, MouseFieldsForARipTerminal) {
    EXPECT_EQ(MegaNumText(0), "00");
    EXPECT_EQ(MegaNumText(35), "0Z");
    EXPECT_EQ(MegaNumText(36 * 36 - 1), "ZZ");
    EXPECT_EQ(MegaNumText(5000), "ZZ");
    EXPECT_EQ(RipMouseFieldsText(), "");

    Rip();
    s.caller = &sink;
    Track("!|w0A05131400\r\n");  // window at column 11, row 6, 8 x 8 cells
    Track("abcd\x12" "2XYHELP\x12\r\n\x13" "1NNo\x13");
    // field 0: columns 5-8 of row 1; field 1: columns 1-2 of row 2
    const std::string expected = std::string("\x01|1M") + "00" + MegaNumText(8 * (11 + 5 - 2)) + MegaNumText(8 * (6 + 1 - 2)) +
                                 MegaNumText(8 * (11 + 8 - 1) - 1) + MegaNumText(8 * (6 + 1 - 1) - 1) + "1000000XY^M" +
                                 "|1M01" + MegaNumText(8 * 10) + MegaNumText(8 * 6) + MegaNumText(8 * 12 - 1) +
                                 MegaNumText(8 * 7 - 1) + "1000000N\r\n";
    EXPECT_EQ(RipMouseFieldsText(), expected);
    SendRipMouseFields();
    EXPECT_EQ(sink.sent, expected);
    sink.sent.clear();
    FlushHotSpots();
    EXPECT_EQ(sink.sent, "\x01|1K\r\n");
    EXPECT_TRUE(t.fields.empty());

    // a form feed forgets the fields; the RIP caller is told in the stream itself
    Track("\x12" "1Aa\x12");
    EXPECT_EQ(Track("x\fy"), "x\f\x01|1K\r\ny");
}

TEST_F(TrackerTest, OtherCallersGetNoRipCommands) {
    s.caller = &sink;
    Track("\x12" "1Aa\x12");
    FlushHotSpots();
    EXPECT_TRUE(t.fields.empty());
    EXPECT_EQ(Track("x\fy"), "x\fy");
    EXPECT_EQ(sink.sent, "");
}

}  // namespace
}  // namespace tv::door
