/*
 * Checks the program's ANSI emulator against a second terminal model and against fixed
 * expectations. Random streams, limited to what both sides do alike, go piece by piece to
 * AnsiWrite and to TerminalEmulator; the cursors are compared after every piece and the cells at
 * the end of a stream. The places where the emulator departs from a terminal are held in a table
 * of stream, cell and cursor, and the bell and the cursor report have a test of their own.
 */
#include "toolui/ansiwrite.h"

#include <random>

#include <gtest/gtest.h>

#include "platform/kit/fastwrite.h"
#include "platform/kit/script.h"
#include "tools/testing/terminal_emulator.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;
using tv::testing::TerminalEmulator;

namespace {

// The clip window of these tests: 40 x 12 cells away from the screen's corner, cleared to 07h.
constexpr int kX1 = 11, kY1 = 5, kW = 40, kH = 12;

struct ClipWindow {
    ClipWindow() {
        crt().Set(kX1, kY1, kX1 + kW - 1, kY1 + kH - 1);
        crt().TextAttr = 0x07;
        crt().ClrScr();
        // The emulator is one object for the whole program, so without this reset a bold flag, an
        // unfinished sequence or an output procedure would reach the next stream.
        InitAnsi();
    }
    ~ClipWindow() {
        crt().Whole();
        crt().TextAttr = 0x07;
    }
};

// Makes a failing stream readable: ESC is spelled out and another control character becomes ^ and
// the character 64 above it, so CR (13) prints as ^M. The casts keep bytes from 80h up from
// counting as negative and so as control characters.
std::string Visible(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (uint8_t(c) == 27) out += "ESC";
        else if (uint8_t(c) < 32) out += "^" + std::string(1, char(c + 64));
        else out += c;
    }
    return out;
}

// Streams of what both the emulator and a terminal do alike: text, CR, LF, BS, cursor moves with
// any parameter, explicit J and K, and colours without reverse. LF comes only on a black
// background (the emulator scrolls black rows in, a terminal the current background).
class SharedStream {
public:
    explicit SharedStream(uint32_t seed) : rng_(seed) {}
    std::string Next() {
        switch (Pick(10)) {
        case 0: case 1: case 2: {
            static const char kText[] = " abcdefXYZ0189.,!#";
            std::string t;
            // sizeof counts the closing NUL, so one is taken off to keep it out of the text.
            for (int n = 1 + Pick(8); n > 0; --n) t += kText[Pick(sizeof kText - 1)];
            return t;
        }
        case 3: return "\r";
        case 4: return blackBackground_ ? "\n" : "\r";
        case 5: return "\b";
        case 6: return "\x1b[" + Param(true) + "ABCD"[Pick(4)];
        case 7: {
            std::string p = Pick(3) == 0 ? "" : Param(true) + (Pick(2) ? ";" + Param(true) : "");
            return "\x1b[" + p + (Pick(2) ? 'H' : 'f');
        }
        // ESC[2J is left out because the emulator homes the cursor there, and J and K without a
        // parameter because the emulator takes them as 2.
        case 8: return Pick(2) ? "\x1b[" + std::to_string(Pick(2)) + "J" : "\x1b[" + std::to_string(Pick(3)) + "K";
        default: {
            std::string p;
            // At most five codes, as a sixth parameter would make the emulator write the sequence
            // out as text.
            for (int n = 1 + Pick(5); n > 0; --n) {
                int v;
                switch (Pick(4)) {
                case 0: v = Pick(2) ? 0 : Pick(2) ? 1 : 5; break;
                case 1: v = 30 + Pick(8); break;
                default: v = 40 + Pick(8);
                }
                // Follows the background code by code, so the last one that touches it counts:
                // 44;0 ends black and allows LF, 0;44 does not. Codes 1, 5 and 30-37 leave it as
                // it was.
                if (v == 0 || v == 40) blackBackground_ = true;
                else if (v > 40) blackBackground_ = false;
                p += (p.empty() ? "" : ";") + std::to_string(v);
            }
            return "\x1b[" + p + "m";
        }
        }
    }

private:
    int Pick(int n) { return int(rng_() % uint32_t(n)); }
    std::string Param(bool mayBeMissing) {
        if (mayBeMissing && Pick(5) == 0) return "";
        // A quarter of the numbers run up to 99999, the longest the emulator takes, to try the
        // clamping at the window's edges; the others are 0 to 15.
        return std::to_string(Pick(4) == 0 ? Pick(100000) : Pick(16));
    }
    std::mt19937 rng_;
    bool blackBackground_ = true;
};

// The first cell where the window and the terminal differ, or "".
std::string FirstDifference(const TerminalEmulator& vt) {
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
            // kX1 and kY1 count from 1 and r and c from 0, so the sum is already the screen
            // position.
            Cell cell = screen().At(kY1 + r, kX1 + c);
            uint32_t ch = vt.Char(r, c);
            // A 0 from the terminal is taken as a blank, to match the spaces ClrScr left in the
            // window.
            if (ch == 0) ch = ' ';
            uint8_t attr = vt.PcAttribute(r, c);
            // a blank shows only its background
            bool same = cell.ch == ch && (cell.ch == ' ' ? (cell.attr & 0x70) == (attr & 0x70) : cell.attr == attr);
            if (!same) {
                char buf[120];
                std::snprintf(buf, sizeof buf, "row %d col %d: ours '%c' %02X, terminal U+%04X %02X", r + 1, c + 1,
                              cell.ch, cell.attr, unsigned(ch), attr);
                return buf;
            }
        }
    return {};
}

}  // namespace

TEST(AnsiWrite, DrawsRandomStreamsAsATerminalDoes) {
    KitTest kit;
    for (uint32_t seed = 1; seed <= 250; ++seed) {
        ClipWindow win;
        TerminalEmulator vt(kH, kW);
        vt.Feed("\x1b[?7l");  // the emulator never wraps at the last column
        SharedStream gen(seed);
        std::string stream;
        for (int i = 0; i < 120; ++i) {
            std::string piece = gen.Next();
            stream += piece;
            AnsiWrite(piece);
            vt.Feed(piece);
            int row, col;
            vt.Cursor(row, col);
            // Checked after every piece, as a cursor slip would otherwise show only later as
            // misplaced text. The terminal counts from 0, the window from 1.
            ASSERT_EQ(crt().WhereY(), row + 1) << "seed " << seed << ": " << Visible(stream);
            ASSERT_EQ(crt().WhereX(), col + 1) << "seed " << seed << ": " << Visible(stream);
        }
        std::string diff = FirstDifference(vt);
        ASSERT_EQ(diff, "") << "seed " << seed << ": " << Visible(stream);
    }
}

// Three rows traced: 5;7;31;44 makes red on blue, 14h, which reverse swaps to 41h with the blink
// bit 80h clear. ESC[0000012C keeps the digits 00000, and 0 counts as 1, so the cursor goes to
// column 2 and not 13. From column 39, abcd puts a in 39 and b, c and d one after another in 40.
TEST(AnsiWrite, WhereItDiffersFromATerminal) {
    KitTest kit;
    const struct {
        const char* what;
        std::string stream;
        int row, col;     // a cell to look at (window positions)
        uint8_t ch;
        int attr;         // -1: not looked at
        int curRow, curCol;
    } cases[] = {
        {"ESC[J clears the whole window", "abc\x1b[2;1Hdef\x1b[1;2H\x1b[J", 1, 1, ' ', 0x07, 1, 1},
        {"ESC[2J homes the cursor", "abc\x1b[2J", 1, 1, ' ', 0x07, 1, 1},
        {"ESC[K clears the whole line", "abcdef\x1b[1;3H\x1b[K", 1, 1, ' ', 0x07, 1, 3},
        {"ESC[m is bold", "\x1b[mx", 1, 1, 'x', 0x0F, 1, 2},
        {"ESC[4m is bold", "\x1b[4mx", 1, 1, 'x', 0x0F, 1, 2},
        {"a missing first colour is bold", "\x1b[;31mx", 1, 1, 'x', 0x0C, 1, 2},
        {"reverse clears blink", "\x1b[5;7;31;44mx", 1, 1, 'x', 0x41, 1, 2},
        {"ESC[8m is attribute 00h", "\x1b[8mx", 1, 1, 'x', 0x00, 1, 2},
        {"LF scrolls a black row in", "\x1b[44m\x1b[12;1H\n", 12, 1, ' ', 0x07, 12, 1},
        {"FF clears the window", "ab\x0c", 1, 1, ' ', 0x07, 1, 1},
        {"an unknown final comes out", "\x1b[5Zq", 1, 4, 'Z', 0x07, 1, 6},
        {"ESC without [ comes out", "\x1bMx", 1, 1, 27, 0x07, 1, 4},
        {"six parameters come out", "\x1b[1;2;3;4;5;6m", 1, 13, '6', 0x07, 1, 15},
        {"two semicolons come out", "\x1b[1;;2H", 1, 6, '2', 0x07, 1, 8},
        {"ESC[u restores the place, not the colour", "\x1b[s\x1b[31m\x1b[3;3H\x1b[uX", 1, 1, 'X', 0x04, 1, 2},
        {"a parameter keeps five digits", "\x1b[0000012C", 1, 1, ' ', -1, 1, 2},
        {"the last column is overwritten", "\x1b[1;39Habcd", 1, 40, 'd', 0x07, 1, 40},
    };
    for (const auto& c : cases) {
        ClipWindow win;
        AnsiWrite(c.stream);
        Cell cell = screen().At(kY1 + c.row - 1, kX1 + c.col - 1);
        EXPECT_EQ(cell.ch, c.ch) << c.what;
        if (c.attr >= 0) {
            EXPECT_EQ(cell.attr, c.attr) << c.what;
        }
        EXPECT_EQ(crt().WhereY(), c.curRow) << c.what;
        EXPECT_EQ(crt().WhereX(), c.curCol) << c.what;
    }
    // The table looks at one cell of a refused sequence; here it is read back whole, 14 characters
    // with the ESC.
    ClipWindow win;
    AnsiWrite("\x1b[1;2;3;4;5;6m");
    EXPECT_EQ(screen().GetText(kY1, kX1, 14), "\x1b[1;2;3;4;5;6m");
}

TEST(AnsiWrite, BellAndCursorReport) {
    KitTest kit;
    ClipWindow win;
    AnsiWrite("\x07");
    ASSERT_EQ(screen().Tones().size(), 1u);
    EXPECT_EQ(screen().Tones()[0].hz, 220);
    EXPECT_EQ(screen().Tones()[0].ms, 200);

    std::string answer;
    ansi().output = [&](char c, bool&) { answer += c; };
    // The position reported is the one in the window, not the screen's row 7, column 27. ESC[5n
    // adds nothing to the answer.
    AnsiWrite("\x1b[3;17H\x1b[6n\x1b[5n");
    EXPECT_EQ(answer, "\x1b[3;17R");
    answer.clear();
    ansi().output = [&](char c, bool& stop) {
        answer += c;
        // Stops after ESC, [ and 3, so the rest of the report, ;17R, must not arrive. The cursor
        // is still where the first part put it.
        stop = answer.size() == 3;
    };
    AnsiWrite("\x1b[6n");
    EXPECT_EQ(answer, "\x1b[3");
    EXPECT_EQ(screen().GetText(kY1 + 2, kX1, kW), std::string(size_t(kW), ' '));  // nothing drawn
}
