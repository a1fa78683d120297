#include "door/localscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "door/outputbuffer.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "tools/testing/terminal_emulator.h"

namespace tv::door {
namespace {

const std::string E = "\x1b";

// A session whose caller's bytes are collected; named codes have fixed values.
class LocalScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.ownNode = &node;
        s.outputHook = [this](std::string_view b) { caller += b; };
        s.codeValue = [this](int code, int nodeNumber, bool actions) -> std::string {
            EXPECT_TRUE(actions);
            asked.push_back(code == kNodeStatusCode ? "node" + std::to_string(nodeNumber) : std::string(DisplayCodeName(code)));
            switch (code) {
            case int(DisplayCode::USER): return "Ann @0E@Lee@07@";  // a colour inside a value acts
            case int(DisplayCode::SUB1): return "@USER@";           // a named code inside stays text
            case int(DisplayCode::YNDEF): return "[y/N]";
            case int(DisplayCode::BBS): return std::string(100, 'B');
            case kNodeStatusCode: return "up";
            default: return "";
            }
        };
    }
    // The text of virtual row r.
    std::string Row(int r) const {
        std::string t;
        for (const Cell& c : s.local.cells[r]) t += char(c.ch);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    std::string Sent() {
        FlushOutputBuffer();
        return caller;
    }

    NodeInfoRec node{};
    DoorSession s;
    ScopedSession use{s};
    std::string caller;
    std::vector<std::string> asked;
};

// ---- Against a terminal emulator -----------------------------------------------------------

// Random display text made only of what the local screen and an ANSI terminal show alike. The
// generator steers clear of what differs on purpose (the table below): it never writes into the
// last column, uses SGR 7 only for a stretch of text ended by a reset, and follows ESC[2J with
// ESC[H; ESC[s and ESC[u (which the terminal takes for margins) only appear in the table below.
class StreamGenerator {
public:
    explicit StreamGenerator(uint32_t seed) : rng_(seed) {}

    // The next piece, given the local screen's cursor and attribute.
    std::string Next(const CursorState& at) {
        const int room = 79 - at.col;  // characters that fit before the last column
        switch (Pick(16)) {
        case 0: case 1: case 2: return Text(room);
        case 3: return Pick(2) ? "\r\n" : (Pick(2) ? "\r" : "\n");
        case 4: return at.col > 0 ? "\b" : "\r";
        case 5: return E + "[" + Count() + "ABCD"[Pick(4)];
        case 6: return E + "[" + Maybe(1 + Pick(50)) + (Pick(4) ? ";" + Maybe(1 + Pick(80)) : "") + (Pick(2) ? "H" : "f");
        case 7: {
            std::string m = E + "[";
            for (int k = 0, n = 1 + Pick(4); k < n; ++k) {
                static const int sgr[] = {0, 1, 5, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
                m += (k ? ";" : "") + std::to_string(sgr[Pick(19)]);
            }
            return m + "m";
        }
        case 8: return Pick(3) ? E + "[" + (Pick(2) ? "0" : "") + "K" : E + "[" + (Pick(2) ? "0" : "") + "J";
        case 9: return Pick(8) == 0 ? E + "[2J" + E + "[H" : Text(room);
        case 10: return ColourCode();
        case 11: {
            const char* codes[] = {"@USER@", "@SUB1@", "@YNDEF@", "@NODE3@", "@CLS@"};
            const int widths[] = {7, 6, 5, 2, 0};
            const int k = Pick(5);
            return widths[k] <= room ? codes[k] : "\r";
        }
        case 12: {
            if (room < 7) return "\r";
            std::string f = "\x12";
            const int hidden = Pick(4);
            f += char('0' + hidden);
            for (int k = 0; k < hidden; ++k) f += char('A' + Pick(26));
            return f + Text(std::min(room, 6), false) + "\x12";
        }
        case 13: return "\a";  // the bell draws nothing
        case 14:
            if (at.attr & kAttrBright || room < 2) return "\a";
            return E + "[7m" + Text(room, false) + E + "[0m";  // reverse video, then a reset
        default: return Text(room);
        }
    }

private:
    int Pick(int n) { return int(rng_() % uint32_t(n)); }
    std::string Maybe(int v) { return Pick(5) ? std::to_string(v) : ""; }
    std::string Count() { return Pick(4) ? std::to_string(1 + Pick(60)) : ""; }
    std::string Text(int room, bool any = true) {
        if (room <= 0) return "\r\n";
        std::string t;
        for (int k = 0, n = 1 + Pick(std::min(room, 12)); k < n; ++k) t += char(any ? 32 + Pick(95) : 'a' + Pick(26));
        return t;
    }
    std::string ColourCode() {
        const char* hex = "0123456789ABCDEF";
        return std::string{'@', hex[Pick(16)], hex[Pick(16)], '@'};
    }

    std::mt19937 rng_;
};

std::string CellText(const Cell& c) {
    char b[32];
    std::snprintf(b, sizeof b, "'%c' %02X", c.ch >= 32 && c.ch < 127 ? c.ch : '?', c.attr);
    return b;
}

// The first cell (or the cursor) where the local screen and the terminal differ; empty when none.
std::string Difference(const LocalScreen& local, const tv::testing::TerminalEmulator& term) {
    for (int r = 0; r < kVirtualRows; ++r)
        for (int c = 0; c < kVirtualCols; ++c) {
            const Cell ours = local.cells[r][c];
            const uint32_t ch = term.Char(r, c) == 0 ? ' ' : term.Char(r, c);
            const uint8_t attr = term.PcAttribute(r, c);
            // a blank shows only its colours: bright and blink of a blank cell are not seen
            const uint8_t mask = ours.ch == ' ' ? 0x77 : 0xFF;
            if (ch != ours.ch || (attr & mask) != (ours.attr & mask)) {
                char b[120];
                std::snprintf(b, sizeof b, "row %d col %d: local %s, terminal '%c' %02X", r, c, CellText(ours).c_str(),
                              ch < 127 ? char(ch) : '?', attr);
                return b;
            }
        }
    int row = 0, col = 0;
    term.Cursor(row, col);
    if (row != local.row || col != local.col)
        return "cursor: local " + std::to_string(local.row) + "," + std::to_string(local.col) + ", terminal " +
               std::to_string(row) + "," + std::to_string(col);
    return {};
}

std::string Visible(const std::string& s) {
    std::string v;
    for (char c : s) v += (c == 27) ? std::string("\\e") : (uint8_t(c) < 32 ? "\\x" + std::to_string(int(c)) : std::string(1, c));
    return v;
}

TEST_F(LocalScreenTest, RandomStreamsDrawWhatATerminalShows) {
    int scrolled = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        DoorSession fresh;
        ScopedSession one(fresh);
        fresh.ownNode = &node;
        fresh.local.scrollBack = TScrollBack::Create(kScrollRowBytes);
        fresh.codeValue = s.codeValue;
        std::string sent;
        fresh.outputHook = [&](std::string_view b) { sent += b; };
        tv::testing::TerminalEmulator term(kVirtualRows, kVirtualCols);
        StreamGenerator gen(seed);
        std::vector<std::string> recent;
        for (int piece = 1; piece <= 400; ++piece) {
            recent.push_back(gen.Next(GetCursorState()));
            InterpretDisplayText(recent.back());
            FlushOutputBuffer();
            term.Feed(sent);
            sent.clear();
            if (std::getenv("TV_EVERY") == nullptr && piece % 20 && piece != 400) continue;
            const std::string diff = Difference(fresh.local, term);
            if (!diff.empty()) {
                std::string pieces;
                for (const auto& p : recent) pieces += "[" + Visible(p) + "]";
                FAIL() << "seed " << seed << ", after piece " << piece << ": " << diff << "\nlast pieces: " << pieces;
            }
            recent.clear();
        }
        Cell last[kRowCells];
        fresh.local.scrollBack->FetchRow(0, last);
        scrolled += last[0].attr != 0 || last[0].ch != 0;
    }
    EXPECT_GT(scrolled, 10);  // the streams also scroll the screen
}

// Where the local screen differs from an ANSI terminal on purpose: what it does, and that the
// terminal does otherwise.
TEST_F(LocalScreenTest, WhereTheLocalScreenDiffersFromATerminal) {
    const struct { const char* what; std::string in; int row, col; std::string row0; uint8_t attr0; } cases[] = {
        {"ESC[2J homes", "abc" + E + "[2J", 0, 0, "", 0x07},
        {"FF clears and homes", "abc\f", 0, 0, "", 0x07},
        {"the last column wraps at once", std::string(80, 'x') + "\r", 1, 0, std::string(80, 'x'), 0x07},
        {"ESC[u keeps the colours", E + "[s" + E + "[31mab" + E + "[uX", 0, 1, "Xb", 0x04},
        {"ESC[1J does nothing", "abc" + E + "[1J", 0, 3, "abc", 0x07},
        {"a zero count moves nothing", "\n\nab" + E + "[0A" + E + "[0D", 2, 2, "", 0x07},
        {"a position off the screen is ignored", "ab" + E + "[10;90H", 0, 2, "ab", 0x07},
        {"SGR 7 drops bright", E + "[1;31m" + E + "[7mX", 0, 1, "X", 0x40},
        {"SGR 7 exchanges for good", E + "[7m" + E + "[34mX", 0, 1, "X", 0x71},
        {"a sixth parameter ends the sequence", E + "[1;2;3;4;5;6m", 0, 2, "6m", 0x07},
        {"a tab is drawn", "\tX", 0, 2, "\tX", 0x07},
        {"any other byte ends a sequence", E + "[?25h", 0, 3, "25h", 0x07},
    };
    for (const auto& c : cases) {
        DoorSession fresh;
        ScopedSession one(fresh);
        fresh.ownNode = &node;
        std::string sent;
        fresh.outputHook = [&](std::string_view b) { sent += b; };
        InterpretDisplayText(c.in);
        FlushOutputBuffer();
        EXPECT_EQ(fresh.local.row, c.row) << c.what;
        EXPECT_EQ(fresh.local.col, c.col) << c.what;
        std::string row0;
        for (const Cell& cell : fresh.local.cells[0]) row0 += char(cell.ch);
        EXPECT_EQ(row0.substr(0, row0.find_last_not_of(' ') + 1), c.row0) << c.what;
        EXPECT_EQ(fresh.local.cells[0][0].attr, c.attr0) << c.what;

        tv::testing::TerminalEmulator term(kVirtualRows, kVirtualCols);
        term.Feed(sent);
        int row = 0, col = 0;
        term.Cursor(row, col);
        const bool same = row == c.row && col == c.col && term.PcAttribute(0, 0) == c.attr0 &&
                          term.Row(0).substr(0, term.Row(0).find_last_not_of(' ') + 1) == c.row0;
        EXPECT_FALSE(same) << c.what << ": the terminal does the same";
    }
}

// ---- Display codes in the interpreter ---------------------------------------------------------

TEST_F(LocalScreenTest, CodesInTheOutputByCodeMode) {
    const struct { CodeMode mode; std::string in; std::string row; uint8_t attr; std::string sent; } cases[] = {
        {CodeMode::Active, "@1F@Hi", "Hi", 0x1F, E + "[0;1;44;37mHi"},
        {CodeMode::Active, "@1f@Hi", "@1f@Hi", 0x07, "@1f@Hi"},  // upper-case digits only
        {CodeMode::Active, "@USER@!", "Ann Lee!", 0x07, "Ann " + E + "[0;1;40;33mLee" + E + "[0;40;37m!"},
        {CodeMode::Active, "@SUB1@", "@USER@", 0x07, "@USER@"},  // named codes in a value stay text
        {CodeMode::Active, "[@YNDEF@]", "[[y/N]]", 0x07, "[[y/N]]"},
        {CodeMode::Active, "@NODE3@|@NODE251@|@NODE@", "up||", 0x07, "up||"},
        {CodeMode::Active, "@BBS@", std::string(80, 'B'), 0x07, std::string(80, 'B')},  // 80 characters used
        {CodeMode::Active, "a@USERS@b", "a@USERS@b", 0x07, "a@USERS@b"},
        {CodeMode::NoColors, "@1F@Hi @USER@", "Hi Ann Lee", 0x07, "Hi Ann Lee"},
        {CodeMode::None, "@1F@@USER@", "@1F@@USER@", 0x07, "@1F@@USER@"},
    };
    for (const auto& c : cases) {
        DoorSession fresh;
        ScopedSession one(fresh);
        fresh.ownNode = &node;
        fresh.codeValue = s.codeValue;
        fresh.codeMode = c.mode;
        std::string sent;
        fresh.outputHook = [&](std::string_view b) { sent += b; };
        InterpretDisplayText(c.in);
        FlushOutputBuffer();
        std::string row;
        for (int col = 0; col < int(c.row.size()); ++col) row += char(fresh.local.cells[0][col].ch);
        EXPECT_EQ(row, c.row) << c.in;
        EXPECT_EQ(fresh.local.attr, c.attr) << c.in;
        EXPECT_EQ(sent, c.sent) << c.in;
    }
    asked.clear();
    InterpretDisplayText("@NODE7@@NODE300@@NODE1000@");
    EXPECT_EQ(asked, std::vector<std::string>{"node7"});  // out of range: the source is not asked
}

TEST_F(LocalScreenTest, HotSpotFieldsShowTheirLabelOnly) {
    InterpretDisplayText("ab\x12" "2XYHELP\x12 \x13" "0Go\x13|\x14x");
    EXPECT_EQ(Row(0), "abHELP Go|x");
    InterpretDisplayText("\x12" "3ab");  // a field split between two writes
    InterpretDisplayText("cLABEL\x12.");
    EXPECT_EQ(Row(0), "abHELP Go|xLABEL.");
    EXPECT_EQ(Sent(), "abHELP Go|xLABEL.");
}

TEST_F(LocalScreenTest, TheBellSoundsOnlyWithTheNodesBellFlag) {
    FakeClock fake;
    ScopedClock useClock(fake);
    const int before = speaker().tones;
    InterpretDisplayText("a\ab");
    EXPECT_EQ(speaker().tones, before);
    node.Flags = 0x0004;
    InterpretDisplayText("\a");
    EXPECT_EQ(speaker().tones, before + 1);
    EXPECT_EQ(speaker().lastHz, 220);
    EXPECT_EQ(speaker().lastMs, 200);
    EXPECT_EQ(Sent(), "ab");  // the caller gets no BEL from the interpreter
}

// ---- Scroll-back ----------------------------------------------------------------------------

std::string RowText(const Cell* row) {
    std::string t;
    for (int c = 0; c < kRowCells; ++c) t += row[c].ch == 0 ? '0' : char(row[c].ch);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t.substr(0, std::min<size_t>(t.size(), 8));
}

// The rows stored, oldest first, without the slots the ring has not used yet (zero rows before
// the first row stored).
std::vector<std::string> Stored(const TScrollBack& sb) {
    std::vector<std::string> rows;
    Cell row[kRowCells];
    for (uint32_t i = 0; sb.FetchRow(i, row); ++i) {
        const bool zero = std::all_of(row, row + kRowCells, [](const Cell& c) { return c.ch == 0 && c.attr == 0; });
        if (zero && rows.empty()) continue;
        rows.push_back(zero ? "zero" : RowText(row));
    }
    return rows;
}

TEST_F(LocalScreenTest, RowsScrolledOffAreKeptWithBlankRunsCompressed) {
    s.local.scrollBack = TScrollBack::Create(kScrollRowBytes * 100);
    for (int i = 0; i < 49; ++i) InterpretDisplayText("line" + std::to_string(i) + "\r\n");
    EXPECT_TRUE(Stored(*s.local.scrollBack).empty());
    InterpretDisplayText("\r\n\r\n\r\n\r\nlast\r\n");  // scrolls line0 to line4 off
    EXPECT_EQ(Stored(*s.local.scrollBack), (std::vector<std::string>{"line0", "line1", "line2", "line3", "line4"}));

    // a screen of text and blank rows followed by ESC[2J: the trailing blank rows become one
    s.local.scrollBack = TScrollBack::Create(kScrollRowBytes * 100);
    InterpretDisplayText(E + "[2J" + E + "[H");
    s.local.scrollBack = TScrollBack::Create(kScrollRowBytes * 100);
    InterpretDisplayText("a\r\n\r\n\r\n\r\nb\r\n" + E + "[2J");
    EXPECT_EQ(Stored(*s.local.scrollBack), (std::vector<std::string>{"a", "", "zero", "zero", "b", ""}));
    EXPECT_EQ(s.local.row, 0);
    EXPECT_EQ(s.local.col, 0);
}

TEST_F(LocalScreenTest, TheEditorsBuildIsAsHighAsItsVisibleRows) {
    FakeClock fake;
    ScopedClock useClock(fake);
    s.local.editorBuild = true;
    SetVisibleRows(5);
    s.local.scrollBack = TScrollBack::Create(kScrollRowBytes * 100);
    for (int i = 0; i < 7; ++i) InterpretDisplayText("line" + std::to_string(i) + "\r\n");
    // the screen scrolled at its fifth row; every row went to the scroll-back as it left, blank or not
    EXPECT_EQ(Row(0), "line3");
    EXPECT_EQ(Row(3), "line6");
    EXPECT_EQ(s.local.row, 4);
    InterpretDisplayText(E + "[9;1HX" + E + "[3;1HY");  // row 9 is off this screen: ignored
    EXPECT_EQ(Row(2), "Yine5");
    InterpretDisplayText("\r\n\r\n\r\n");
    EXPECT_EQ(Stored(*s.local.scrollBack), (std::vector<std::string>{"line0", "line1", "line2", "line3"}));

    // fewer rows: the top ones go to the scroll-back; more: they come back to the top
    SetVisibleRows(3);
    EXPECT_EQ(Row(0), "line6");
    EXPECT_EQ(Stored(*s.local.scrollBack).back(), "Yine5");
    SetVisibleRows(5);
    EXPECT_EQ(Row(0), "line4");
    EXPECT_EQ(Row(1), "Yine5");
    EXPECT_EQ(Row(2), "line6");

    // YNDEF is no code here, and the bell always sounds
    const int before = speaker().tones;
    InterpretDisplayText("@YNDEF@\a");
    EXPECT_EQ(speaker().tones, before + 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "YNDEF"), 0);
}

TEST(TScrollBack, SizesAndTheRing) {
    const struct { uint32_t bytes; int rows; } cases[] = {{0, 0}, {159, 0}, {160, 1}, {8192, 51}, {64u << 20, 65535}};
    for (auto c : cases) {
        auto sb = TScrollBack::Create(c.bytes);
        EXPECT_EQ(sb ? sb->Rows() : 0, c.rows) << c.bytes;
    }
    {
        ScopedMemBudget budget(1000);
        EXPECT_EQ(TScrollBack::Create(8192), nullptr);  // memory is short: no scroll-back
    }
    auto sb = TScrollBack::Create(3 * kScrollRowBytes);
    Cell row[kRowCells];
    for (char name = 'a'; name <= 'e'; ++name) {
        std::fill_n(row, kRowCells, Cell{uint8_t(name), 7});
        sb->StoreRow(row);
    }
    std::string order;
    for (uint32_t i = 0; sb->FetchRow(i, row); ++i) order += char(row[0].ch);
    EXPECT_EQ(order, "cde");
    EXPECT_FALSE(sb->FetchRow(3, row));
    sb->PopRow(row);
    EXPECT_EQ(row[0].ch, 'e');
    sb->PopRow(row);
    EXPECT_EQ(row[0].ch, 'd');
    sb->FetchRow(0, row);
    EXPECT_EQ(row[0].ch, 0);  // popped slots are zero
}

TEST_F(LocalScreenTest, NoScrollBackMeansNone) {
    ASSERT_EQ(s.local.scrollBack, nullptr);
    for (int i = 0; i < 60; ++i) InterpretDisplayText("x\r\n");
    InterpretDisplayText(E + "[2J");
    EXPECT_FALSE(ScrollBackKey(0x4800));
}

TEST_F(LocalScreenTest, TheSysopPagesThroughTheScrollBack) {
    screen().SetRows(25);
    s.local.scrollBack = TScrollBack::Create(kScrollRowBytes * 10);
    SetVisibleRows(24);
    for (int i = 0; i < 60; ++i) InterpretDisplayText("row" + std::to_string(i) + "\r\n");
    // row0 to row10 scrolled off; the ten-row ring keeps row1 to row10; row11 is virtual row 0
    RedrawLocalScreen();
    EXPECT_EQ(s.local.firstVisible, 26);  // the cursor's row 49 is the last visible one
    EXPECT_EQ(screen().GetText(1, 1, 5), "row37");

    const int live = 10 + 26;
    const struct { uint16_t key; bool used; bool viewing; int pos; } keys[] = {
        {0x5000, false, false, 0},       // Down alone does not enter the view
        {0x4800, true, true, live - 1},  // Up enters it one row above the live screen
        {0x4900, true, true, live - 1 - 23},
        {0x4700, true, true, 0},         // Home: the oldest row
        {0x4800, true, true, 0},         // never below it
        {0x5100, true, true, 23},
        {0x4F00, true, true, live},      // End: the live screen
        {0x5000, true, true, live},      // never past it
        {0x0041, false, true, live},     // other keys are not the viewer's
        {0x011B, true, false, live},     // Esc leaves
    };
    for (auto k : keys) {
        EXPECT_EQ(ScrollBackKey(k.key), k.used) << std::hex << k.key;
        EXPECT_EQ(s.local.viewing, k.viewing) << std::hex << k.key;
        if (k.viewing) {
            EXPECT_EQ(s.local.viewPos, k.pos) << std::hex << k.key;
        }
    }
    ScrollBackKey(0x4800);
    ScrollBackKey(0x4700);
    EXPECT_EQ(screen().GetText(1, 1, 5), "row1 ");
    EXPECT_EQ(screen().GetText(11, 1, 6), "row11 ");  // after the ten rows, the virtual screen
    EXPECT_EQ(screen().At(1, 80), (Cell{0x18, 0x70}));
    EXPECT_EQ(screen().At(2, 80), (Cell{0xDB, 0x07}));  // the thumb at the top
    EXPECT_EQ(screen().At(3, 80), (Cell{0xB1, 0x07}));
    EXPECT_EQ(screen().At(24, 80), (Cell{0x19, 0x70}));
    EXPECT_FALSE(screen().CursorVisible());
    ScrollBackKey(0x4F00);
    const int thumb = (24 - 3) * live / (26 + 10) + 1;
    EXPECT_EQ(screen().At(thumb + 1, 80), (Cell{0xDB, 0x07}));
    ScrollBackKey(0x011B);
    EXPECT_TRUE(screen().CursorVisible());
    EXPECT_EQ(screen().At(1, 80).ch, ' ');
}

}  // namespace
}  // namespace tv::door
