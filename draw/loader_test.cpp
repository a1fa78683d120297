/*
 * Checks how display-file text becomes editor lines: one line parsed into coloured cells, tabs
 * widened to columns, and whole files read into an EditDocument. The parser takes its colour by
 * reference, so the tests look at the colour left behind as well as at the cells. The file tests
 * write into a temporary directory, read through DOS paths and queue the keys that answer error
 * messages before the call that shows them.
 */
#include "draw/loader.h"

#include <gtest/gtest.h>

#include "door/displaycodes.h"
#include "draw/drawtest.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/script.h"
#include "platform/memory.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/terminal_emulator.h"

using namespace tv;
using namespace tv::draw;
using tv::testing::TempDir;

using namespace tv::draw::test;

// The colour goes in as start and must come out as end, even when a code has no text after it.
// ESC[0;1;5;31;46m runs 07, 0F, 8F, 8C, BC; ESC[7m swaps the two three-bit colours and keeps the
// bright bit, so 1E becomes 69. In the cell-limit case 248 letters and the six cells of @TIME@
// make 254, which leaves room for just one cell of @USER@.
TEST(ParseDisplayLine, ColourCodesSequencesMacrosAndTheCellLimit) {
    kit::KitTest kit;
    const std::string esc = "\x1b";
    const struct {
        std::string text;
        uint8_t start;
        Runs cells;
        uint8_t end;
    } cases[] = {
        {"@1F@Hi", 0x07, {{"Hi", 0x1F}}, 0x1F},
        {"@1f@Hi", 0x07, {{"@1f@Hi", 0x07}}, 0x07},           // lower-case digits are text
        {"@0E@", 0x07, {}, 0x0E},
        {"A@0E", 0x07, {{"A@0E", 0x07}}, 0x07},
        {"@@1F@x", 0x07, {{"@", 0x07}, {"x", 0x1F}}, 0x1F},
        {"@0G@x", 0x1E, {{"@0G@x", 0x1E}}, 0x1E},
        {"a@4F@b@07@c", 0x07, {{"a", 0x07}, {"b", 0x4F}, {"c", 0x07}}, 0x07},
        {esc + "[m", 0x1E, {}, 0x07},
        {esc + "[1;33mYes", 0x07, {{"Yes", 0x0E}}, 0x0E},
        {esc + "[44m", 0x07, {}, 0x17},
        {esc + "[40m", 0x1E, {}, 0x0E},
        {esc + "[0;1;5;31;46m", 0x07, {}, 0xBC},
        {esc + "[7m", 0x1E, {}, 0x69},
        {esc + "[4m", 0x0E, {}, 0x09},                            // 4 is blue here, bright kept
        {esc + "[99;32m", 0x07, {}, 0x02},
        {esc + "[0000000001m", 0x07, {}, 0x0F},
        {esc + "[2J", 0x07, {{esc + "[2J", 0x07}}, 0x07},         // not a colour sequence
        {esc + "[1;3", 0x07, {{esc + "[1;3", 0x07}}, 0x07},
        {"x" + esc, 0x07, {{"x" + esc, 0x07}}, 0x07},
        {"\x13\x02", 0x1F, {{"@TIME@", 0x1F}}, 0x1F},
        {"\x13\x17" "7!", 0x07, {{"@NODE007@!", 0x07}}, 0x07},
        {"\x13\x17" "1234x", 0x07, {{"@NODE1234@x", 0x07}}, 0x07},
        {"\x13\x17x", 0x07, {{"@NODE000@x", 0x07}}, 0x07},
        {"\x13\x01", 0x07, {{"\x13\x01", 0x07}}, 0x07},           // not a macro code: two cells
        {"\x15\x19", 0x07, {{"@CONF@", 0x07}}, 0x07},
        {"\x15\x09", 0x07, {{"\x15\x09", 0x07}}, 0x07},
        {"\x15", 0x07, {{"\x15", 0x07}}, 0x07},
        {"\x13\x16@0A@\x15\x0e", 0x07, {{"@VER@", 0x07}, {"@USER@", 0x0A}}, 0x0A},
        // the cell limit: macros cut at 255, later codes still set the colour
        {std::string(248, 'a') + "\x13\x02" "\x15\x0e" "@1F@zz", 0x07, {{std::string(248, 'a') + "@TIME@@", 0x07}}, 0x1F},
        {std::string(255, 'b') + "c@4E@", 0x07, {{std::string(255, 'b'), 0x07}}, 0x4E},
    };
    for (const auto& c : cases) {
        uint8_t colour = c.start;
        auto line = ParseDisplayLine(c.text, colour);
        ASSERT_TRUE(line) << c.text;
        EXPECT_EQ(RunsOf(*line), c.cells) << c.text;
        EXPECT_EQ(int(colour), int(c.end)) << c.text;
        // A parsed line is expected to have exactly ten spare cells, also when it is empty or
        // already 255 cells long.
        EXPECT_EQ(line->Capacity(), line->Count() + 10);
    }
}

// Runs 25 sequences from all 256 attributes and compares the colour of the X that follows with
// what a terminal shows.
TEST(ParseDisplayLine, ColourSequencesAgreeWithATerminalFromEveryStartColour) {
    kit::KitTest kit;
    // "4" is left out: a terminal underlines, the editor makes the foreground blue
    const char* sequences[] = {"0", "", "1", "5", "7", "30", "31", "32", "33", "34", "35", "36", "37", "40", "41",
                               "42", "43", "44", "45", "46", "47", "1;33", "0;44", "5;37;40", "1;1;36"};
    for (int start = 0; start < 256; ++start) {
        for (const char* seq : sequences) {
            const std::string sgr = std::string("\x1b[") + seq + "m";
            // A fresh copy each time, because the parser writes the resulting colour back.
            uint8_t colour = uint8_t(start);
            auto line = ParseDisplayLine(sgr + "X", colour);
            ASSERT_TRUE(line);
            ASSERT_EQ(line->Count(), 1);
            tv::testing::TerminalEmulator vt(2, 10);
            // The parser gets the start colour in its variable, but the terminal has to be sent it
            // as ANSI first.
            vt.Feed(door::FullColorToAnsi(uint8_t(start)) + sgr + "X");
            EXPECT_EQ(int(line->AttrAt(0)), int(vt.PcAttribute(0, 0))) << "start " << start << " ESC[" << seq << "m";
        }
    }
}

// A tab fills up to the next multiple of eight and is a full eight blanks when it already stands
// on one. After 250 letters the stop is at 256, but the result ends at 255, so five blanks remain
// and the zz is lost.
TEST(ExpandTabs, StopsEveryEightColumns) {
    const struct { std::string in, out; } cases[] = {
        {"a\tb", "a       b"},
        {"\t", "        "},
        {"abcdefgh\tx", "abcdefgh        x"},
        {"@0E@\tx", "@0E@    x"},  // columns of the text, codes included
        {std::string(250, 'a') + "\tzz", std::string(255, 'a').replace(250, 5, "     ")},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandTabs(c.in), c.out) << c.in;
}

TEST(ReadIntoDocument, OpensInsertsAndCarriesTheColour) {
    kit::KitTest kit;
    TempDir dir;
    // The second line holds only a colour code: it becomes an empty line, yet its 0E must colour
    // the two lines after it. The last line has no line break and still counts.
    dir.WriteFile("A.BBS", "@1F@Top\r\n@0E@\r\nnext\tline\nlast");
    dir.WriteFile("B.BBS", "one\r\n\x1b[44mtwo\r\n");
    dir.WriteFile("EMPTY.BBS", "");

    EditDocument ed;
    EXPECT_TRUE(ReadIntoDocument(ed, "C:\\A.BBS", false));
    const std::vector<Runs> a = {{{"Top", 0x1F}}, {}, {{"next    line", 0x0E}}, {{"last", 0x0E}}};
    EXPECT_EQ(DocumentRuns(ed.lines), a);
    EXPECT_FALSE(ed.modified);
    EXPECT_EQ(ed.current, ed.lines.At(0));
    EXPECT_EQ(ed.redraw & kRedrawAll, kRedrawAll);

    // inserting: in front of the cursor line, each file from 07h
    ed.cursorLine = 2;
    // Cleared so that the exact comparison below sees only the flags set by the insert.
    ed.redraw = 0;
    EXPECT_TRUE(ReadIntoDocument(ed, "C:\\B.BBS", true));
    // The two new lines land at index 2 and push the old lines down, and those keep their 0E
    // colour.
    const std::vector<Runs> ab = {a[0], a[1], {{"one", 0x07}}, {{"two", 0x17}}, a[2], a[3]};
    EXPECT_EQ(DocumentRuns(ed.lines), ab);
    EXPECT_TRUE(ed.modified);
    EXPECT_EQ(ed.current, ed.lines.At(2));
    EXPECT_EQ(ed.redraw, kRedrawAll);

    // at the row after the last line
    ed.cursorLine = ed.lines.Count();
    // An empty file adds no line, so the count stays at 4 + 2 and the cursor row has no line to
    // point to.
    EXPECT_TRUE(ReadIntoDocument(ed, "C:\\EMPTY.BBS", true));
    EXPECT_EQ(ed.lines.Count(), 6);
    EXPECT_EQ(ed.current, nullptr);

    // a name from the file dialog; Cancel ends the command
    EditDocument chosen;
    std::string asked;
    // With an empty name the callback is asked, and the name it fills in is the file that gets
    // opened.
    EXPECT_TRUE(ReadIntoDocument(chosen, "", false, [&](const std::string& title, const std::string& mask, std::string& name) {
        asked = title + mask;
        name = "C:\\B.BBS";
        return true;
    }));
    EXPECT_EQ(asked, " Read file *.*");
    EXPECT_EQ(chosen.lines.Count(), 2);
    EXPECT_FALSE(ReadIntoDocument(chosen, "", true, [](const std::string&, const std::string&, std::string&) { return false; }));
    // With neither a name nor a callback the command ends like a Cancel.
    EXPECT_FALSE(ReadIntoDocument(chosen, "", true));
    EXPECT_EQ(chosen.lines.Count(), 2);
}

TEST(ReadIntoDocument, MissingLockedAndUnreadableFiles) {
    kit::KitTest kit;
    TempDir dir;
    dir.WriteFile("HELD.BBS", "text\r\n");
    dir.WriteFile("BAD.BBS", std::string(70000, 'x'));
    Messages messages;

    EditDocument fresh;
    // No key is queued here: a missing file opened this way must give an empty document without a
    // message.
    EXPECT_TRUE(ReadIntoDocument(fresh, "C:\\NEW.BBS", false));  // a new file
    EXPECT_EQ(fresh.lines.Count(), 0);

    // The same missing file is an error when inserting, and this key answers its message.
    kit::PushKeys("x");
    EXPECT_FALSE(ReadIntoDocument(fresh, "C:\\NEW.BBS", true));
    EXPECT_FALSE(fresh.modified);

    dos::Handle h;
    // Held open with deny-all by the test itself, so the next open fails although the file exists.
    ASSERT_EQ(dos::Open("C:\\HELD.BBS", dos::kReadWrite | dos::kDenyAll, h), 0);
    kit::PushKeys("x");
    EXPECT_FALSE(ReadIntoDocument(fresh, "C:\\HELD.BBS", false));  // not taken for a new file
    dos::Close(h);

    // Only reads of BAD.BBS fail; returning 0 lets every other operation go ahead.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Read && path.find("BAD.BBS") != std::string::npos ? dos::kReadFault : 0;
    });
    kit::PushKeys("x");
    EXPECT_FALSE(ReadIntoDocument(fresh, "C:\\BAD.BBS", false));
    dos::SetFaultHook({});
    EXPECT_EQ(messages.rows, (std::vector<std::string>{"C:\\NEW.BBS: File not found", "Could not open C:\\HELD.BBS",
                                                       "Error reading C:\\BAD.BBS"}));
    // Nothing may be left over: each queued key must have been taken by one message.
    EXPECT_EQ(keyboard().Pending(), 0u);
}

TEST(ReadIntoDocument, LowMemoryStopsTheReadAndKeepsTheLinesRead) {
    kit::KitTest kit;
    TempDir dir;
    std::string file;
    for (int i = 0; i < 2000; ++i) file += "@1" + std::string(1, "0123456789ABCDEF"[i % 16]) + "@line " + std::to_string(i) + "\r\n";
    dir.WriteFile("BIG.BBS", file);
    Messages messages;
    EditDocument ed;
    {
        // The budget covers the read alone; the checks below run after it has been lifted.
        ScopedMemBudget budget(kit::kLowMemoryPool + 20000);
        kit::PushKeys("x");
        // Running out of memory still counts as a successful read, because the lines already in
        // the document are kept.
        EXPECT_TRUE(ReadIntoDocument(ed, "C:\\BIG.BBS", false));
    }
    EXPECT_EQ(messages.rows, std::vector<std::string>{"Insufficient memory for this operation"});
    ASSERT_GT(ed.lines.Count(), 10);
    ASSERT_LT(ed.lines.Count(), 2000);
    // Whatever was kept must be whole lines in file order, with none cut short or miscoloured at
    // the point where memory ran out.
    for (int i = 0; i < ed.lines.Count(); ++i) {
        const Runs want = {{"line " + std::to_string(i), uint8_t(0x10 | (i % 16))}};
        ASSERT_EQ(RunsOf(*ed.lines.At(i)), want) << i;
    }
    EXPECT_EQ(ed.current, ed.lines.At(0));
}
