/*
 * Checks the text a save produces, the limit that refuses a line, and what is on disk after a save
 * succeeds, fails or is cut short. Documents are built from runs of text with one attribute, go
 * through LineToDisplayText or SaveDocument, and come back through the loader, a terminal emulator
 * or the door's display, so that cells are compared with cells. After a round trip the comparison
 * is with the document less its trailing black blanks, unless the lines have none. Conversions run
 * from the first line on with one colour state, because what a line writes depends on the state
 * the lines before it left. A path such as C:\NEWS.BBS given to a save is the file NEWS.BBS of the
 * test's TempDir.
 */
#include "draw/saver.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include <random>

#include "door/displaycodes.h"
#include "door/localscreen.h"
#include "door/session.h"
#include "draw/drawtest.h"
#include "draw/loader.h"
#include "platform/dosfs.h"
#include "platform/kit/script.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/terminal_emulator.h"

using namespace tv;
using namespace tv::draw;
using namespace tv::draw::test;
using tv::testing::TempDir;

namespace {

std::unique_ptr<TDrawDocument> DocOf(const std::vector<Runs>& lines) {
    auto doc = std::make_unique<TDrawDocument>();
    for (const Runs& l : lines) AddLine(*doc, l);
    return doc;
}

// Converts the lines in order with one state, as a save does. The code that closes a line does not
// move the state: "Hi" in 0x0F before "there" in 0x07 ends with "@07@" while the state stays 0x0F,
// so the second line writes "@07@" once more.
std::vector<std::string> Texts(const TDrawDocument& doc) {
    std::vector<std::string> out;
    uint16_t colour = kNoColorSent;
    for (int i = 0; i < doc.Count(); ++i) out.push_back(LineToDisplayText(doc, i, colour));
    return out;
}

// The document as a reload shows it: trailing blanks on black are not written.
std::vector<Runs> WithoutTrailingBlanks(const TDrawDocument& doc) {
    std::vector<Runs> out;
    for (int i = 0; i < doc.Count(); ++i) {
        const TDrawLine& l = *doc.At(i);
        // Only the three background bits (0x70) keep a blank: one in 0x17 stays, one in 0x0E or
        // 0x80 goes. A line of nothing but black blanks brings `last` to -1, and the slice below
        // is then empty, like the "" the save writes for it.
        int last = l.Count() - 1;
        while (last >= 0 && l.CharAt(last) == ' ' && !(l.AttrAt(last) & 0x70)) --last;
        auto part = TDrawLine::MakeSlice(l, 0, last + 1);
        out.push_back(RunsOf(*part));
    }
    return out;
}

// A random line of runs: characters that display text keeps as they are (no "@", ESC, ^S, ^U,
// tab, line ends, ^Z or "|"), from `alphabet`, often ending in blanks.
Runs RandomLine(std::mt19937& rng, const std::string& alphabet, int maxCells) {
    Runs runs;
    // From 0 to maxCells inclusive, so empty lines occur as well.
    int cells = int(rng() % uint32_t(maxCells + 1));
    while (cells > 0) {
        int n = 1 + int(rng() % 40);
        n = std::min(n, cells);
        // A quarter of the runs are forced to 0x07 and the others take any of the 256 attributes,
        // so background and blink bits turn up too. Neighbouring runs can draw the same attribute;
        // the tests therefore compare through RunsOf on both sides instead of with these runs.
        test::Run r{"", uint8_t(rng() % 4 == 0 ? 0x07 : rng() % 256)};
        for (int i = 0; i < n; ++i) r.text += rng() % 6 == 0 ? ' ' : alphabet[rng() % alphabet.size()];
        runs.push_back(r);
        cells -= n;
    }
    return runs;
}

// Gives 247 of the 256 byte values, 0 included. "!", 0x01 and 0x02 can stay in because they start
// RIP text only with a "|" right behind them, and "|" is left out; without "@" no text can form a
// colour code, @CLS@ or a condition.
std::string SafeBytes() {
    std::string s;
    for (int c = 0; c < 256; ++c)
        if (c != '@' && c != 0x1B && c != 0x13 && c != 0x15 && c != '\t' && c != '\n' && c != '\r' && c != 0x1A && c != '|')
            s += char(c);
    return s;
}

// A random document whose every line can be saved.
std::unique_ptr<TDrawDocument> RandomDocument(std::mt19937& rng, const std::string& alphabet) {
    auto doc = std::make_unique<TDrawDocument>();
    int lines = int(rng() % 40);
    // Every fifth line may reach 255 cells, which together with its codes is often over the limit,
    // so the trimming below has work to do.
    for (int i = 0; i < lines; ++i) AddLine(*doc, RandomLine(rng, alphabet, i % 5 == 0 ? 255 : 80));
    // Cells go from the right end until the line fits. A single cell is far below the limit, so
    // the first cell survives; the line before counts a code for that cell's colour, and its own
    // check, already made, therefore stays valid.
    for (int i = 0; i < doc->Count(); ++i)
        while (LineTooColorful(*doc, i)) doc->At(i)->DeleteCell(doc->At(i)->Count() - 1);
    return doc;
}

// The colour codes of display text as the door sends them: ANSI sequences from ColorToAnsi.
std::string AsAnsi(const std::string& text, uint8_t& last) {
    // `last` belongs to the caller and runs on from line to line, because a terminal keeps its
    // colour across line ends and ColorToAnsi is given the colour already in force.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A code takes four characters, so the closing "@" must lie within the text; an "@" too
        // near the end is copied as text.
        if (text[i] == '@' && i + 3 < text.size() && text[i + 3] == '@' && door::IsHexDigit(uint8_t(text[i + 1]), true) &&
            door::IsHexDigit(uint8_t(text[i + 2]), true)) {
            // The first digit is the high half: "@1E@" gives 1 << 4 | 14 = 0x1E. Adding 3 here and
            // 1 in the loop header passes over all four characters.
            out += door::ColorToAnsi(uint8_t(door::HexValue(uint8_t(text[i + 1])) << 4 | door::HexValue(uint8_t(text[i + 2]))), last);
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

TEST(LineToDisplayText, ColourCodesAtEveryChangeAndTheSpecialLines) {
    // `texts` holds one string for each line of `doc`, blank and empty lines included. A last line
    // that does not end in 0x07 closes with "@07@", the colour that counts as next when no line
    // follows, which is why so many expected texts end that way.
    const struct {
        const char* what;
        std::vector<Runs> doc;
        std::vector<std::string> texts;
    } cases[] = {
        {"trailing black blanks go, blue ones stay",
         {{{"abc   ", 0x07}}, {{"abc", 0x07}, {"  ", 0x17}, {"  ", 0x4F}, {"   ", 0x0E}}},
         {"@07@abc", "abc@17@  @4F@  @07@"}},
        {"the next line's colour ends the line and starts the next again",
         {{{"Hi", 0x0F}}, {{"there", 0x07}}},
         {"@0F@Hi@07@", "@07@there"}},
        {"an empty line writes nothing",
         {{{"a", 0x1E}}, {}, {{"b", 0x1E}}},
         {"@1E@a", "", "b@07@"}},
        {"a blank-only line is empty but gives its colour to the line before",
         {{{"a", 0x1E}}, {{"   ", 0x0A}}, {{"b", 0x0A}}},
         {"@1E@a@0A@", "", "@0A@b@07@"}},
        {"the colour goes on past a blank-only line to the next line of that colour",
         {{{"a", 0x1E}}, {{"   ", 0x07}}, {{"b", 0x1E}}},
         {"@1E@a", "", "b@07@"}},
        {"a code again after @CLS@", {{{"@CLS@Hello", 0x0E}}}, {"@0E@@CLS@@0E@Hello@07@"}},
        {"@CL@CLS@ still matches", {{{"@CL@CLS@x", 0x07}}}, {"@07@@CL@CLS@@07@x"}},
        {"RIP text as it is",
         {{{"!|", 0x0E}, {"1K|abc", 0x1F}}, {{"x\x01|y", 0x07}}, {{"a!|b", 0x07}}, {{"\x02|z", 0x0E}}},
         {"!|1K|abc@07@", "@07@x\x01|y", "a!|b@0E@", "\x02|z"}},  // RIP text changes no colour state
        // the next line's code behind it would close "@BBS" or "@AB" into a code: that line starts
        // with its own code instead
        {"RIP text that ends like the start of a code",
         {{{"!|@0A0Bsysop@BBS", 0x07}}, {{"x", 0x0E}}, {{"\x02|@AB", 0x0E}}, {{"y", 0x07}}},
         {"!|@0A0Bsysop@BBS", "@0E@x", "\x02|@AB", "@07@y"}},
        {"! at the start without |", {{{"!x", 0x07}}}, {"@07@!x"}},
        {"conditional lines keep only the condition",
         {{{"ab", 0x0E}, {"@IFSEC=SYSOP@", 0x0F}, {" more", 0x07}}, {{"x @ELSE@ y", 0x0C}}, {{"@ENDIF@", 0x0A}},
          {{"@IFSEC=NOEND", 0x07}}, {{"z", 0x0E}}},
         {"@IFSEC=SYSOP@", "@ELSE@", "@ENDIF@", "@IFSEC=", "@0E@z@07@"}},
        // the door drops a condition line whole, so the line after it starts with its own code
        {"the line after a condition carries its colour code",
         {{{"@IFSEC=SYSOP@", 0x0E}}, {{"secret", 0x0E}}, {{"@ELSE@", 0x0E}}, {{"others", 0x0E}}, {{"@ENDIF@", 0x0E}},
          {{"all", 0x0E}}},
         {"@IFSEC=SYSOP@", "@0E@secret", "@ELSE@", "@0E@others", "@ENDIF@", "@0E@all@07@"}},
        // the next line's colour code is no part of the condition
        {"an unclosed condition stays unclosed", {{{"@IFSEC=SYSOP", 0x07}}, {{"x", 0x1E}}}, {"@IFSEC=", "@1E@x@07@"}},
        {"black on black gets its code", {{{"X", 0x00}}}, {"@00@X@07@"}},
        // "@" and two hexadecimal digits before a code would read as a code with its first "@"
        {"text that looks like the start of a code", {{{"Tel @ED", 0x07}, {"x @1F", 0x0E}}, {{"y", 0x0E}}},
         {"@07@Tel @@07@ED@0E@x @1F", "y@07@"}},
        {"the same after a code and at the line's end", {{{"@AB", 0x1E}}}, {"@1E@@@1E@AB@07@"}},
        {"lower-case digits, which the door takes", {{{"@ab", 0x1E}}}, {"@1E@@@1E@ab@07@"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Texts(*DocOf(c.doc)), c.texts) << c.what;

    auto owned = DocOf({{{"a", 0x1E}}});
    const TDrawDocument& doc = *owned;
    // A value that neither the document (0x1E) nor a fresh conversion (kNoColorSent) would put
    // there, so finding it unchanged shows that a line past the end leaves the caller's state
    // alone.
    uint16_t colour = 0x33;
    EXPECT_EQ(LineToDisplayText(doc, 1, colour), "");  // past the end
    EXPECT_EQ(colour, 0x33);
}

TEST(LineTooColorful, CountsCellsCodesAndTheNextLinesCode) {
    // Each cell changes the colour and so costs 5. With 51 cells the last is 0x07, no closing code
    // is counted and the sum is 255, which just fits; with 52 the last is 0x1E and the sum is 52 *
    // 5 + 4 = 264.
    auto alternating = [](int cells) {
        Runs r;
        for (int i = 0; i < cells; ++i) r.push_back({"x", uint8_t(i % 2 ? 0x1E : 0x07)});
        return r;
    };
    // The pairs sit on either side of 255. 251 cells in 0x07 cost 4 + 251 = 255, but in 0x0E the
    // closing code makes it 259. After "@CLS@" the colour is sent again: 4 + 5 + 4 + 242 = 255.
    // Text ending in "@AB" needs its own colour's code inside it and then the next line's: 4 + 243
    // + 4 + 4 = 255. "@SUB10" before a change inside the line costs the same two codes: 4 + 236 +
    // 4 + 4 + 7 = 255.
    const struct {
        const char* what;
        std::vector<Runs> doc;
        bool refused;
    } cases[] = {
        {"251 cells of one colour", {{{std::string(251, 'a'), 0x07}}}, false},
        {"252 cells of one colour", {{{std::string(252, 'a'), 0x07}}}, true},
        {"252 blanks count too", {{{std::string(252, ' '), 0x07}}}, true},
        {"251 cells and the next line's code", {{{std::string(251, 'a'), 0x0E}}}, true},
        {"the next line goes on in the same colour", {{{std::string(251, 'a'), 0x0E}}, {{"b", 0x0E}}}, false},
        {"250 cells and the next line's code", {{{std::string(250, 'a'), 0x0E}}, {{"b", 0x07}}}, true},
        {"243 cells after @CLS@ need its code again", {{{"@CLS@" + std::string(243, 'a'), 0x07}}}, true},
        {"242 cells after @CLS@", {{{"@CLS@" + std::string(242, 'a'), 0x07}}}, false},
        {"51 changes", {alternating(51)}, false},
        {"52 changes", {alternating(52)}, true},
        {"an empty line", {{}}, false},
        {"244 cells ending like a code's start, then the next line's code",
         {{{std::string(241, 'a') + "@AB", 0x07}}, {{"b", 0x0E}}}, true},
        {"243 such cells", {{{std::string(240, 'a') + "@AB", 0x07}}, {{"b", 0x0E}}}, false},
        {"244 cells ending in a code's name, then the next line's code",
         {{{std::string(240, 'a') + "@BBS", 0x07}}, {{"b", 0x0E}}}, true},
        {"243 such cells", {{{std::string(237, 'a') + "@NODE7", 0x07}}, {{"b", 0x0E}}}, false},
        {"a code's name before a change of colour",
         {{{std::string(231, 'a') + "@SUB10", 0x07}, {std::string(7, 'b'), 0x0E}}, {{"b", 0x0E}}}, true},
        {"one cell fewer",
         {{{std::string(230, 'a') + "@SUB10", 0x07}, {std::string(7, 'b'), 0x0E}}, {{"b", 0x0E}}}, false},
        {"244 cells ending in a condition's word, then the next line's code",
         {{{std::string(239, 'a') + "@ELSE", 0x07}}, {{"b", 0x0E}}}, true},
        {"243 such cells", {{{std::string(237, 'a') + "@ENDIF", 0x07}}, {{"b", 0x0E}}}, false},
        {"a condition's word before a change of colour",
         {{{std::string(230, 'a') + "@ENDIF", 0x07}, {std::string(8, 'b'), 0x0E}}, {{"b", 0x0E}}}, true},
    };
    for (const auto& c : cases) {
        auto owned = DocOf(c.doc);
        const TDrawDocument& doc = *owned;
        EXPECT_EQ(LineTooColorful(doc, 0), c.refused) << c.what;
        // LineToDisplayText cuts its result at 255 characters without a word, so a count that came
        // out too low would show here as lost cells or a lost closing code.
        if (!c.refused) {  // what fits is written whole, the next line's code included
            uint16_t colour = kNoColorSent;
            uint8_t back = 0x07;
            auto line = ParseDisplayLine(LineToDisplayText(doc, 0, colour), back);
            ASSERT_TRUE(line);
            EXPECT_EQ(RunsOf(*line), WithoutTrailingBlanks(doc)[0]) << c.what;
            // `back` ends as the colour in force after the line. It equals the next line's colour
            // only if the closing code was written whole, or if none was needed because the colour
            // goes on.
            EXPECT_EQ(int(back), int(NextLineColor(doc, 0))) << c.what;
        }
    }
}

TEST(SaveDocument, SaveAndReloadGiveTheSameDocumentAndASecondSaveChangesNothing) {
    kit::KitTest kit;
    TempDir dir;
    // A fixed seed gives the same documents in every run, so the round printed with a failure is
    // enough to find the document again.
    std::mt19937 rng(1994);
    const std::string alphabet = SafeBytes();
    for (int round = 0; round < 40; ++round) {
        auto owned = RandomDocument(rng, alphabet);
        const TDrawDocument& doc = *owned;
        ASSERT_TRUE(SaveDocument(doc, "C:\\RANDOM.BBS")) << round;
        EditDocument back;
        ASSERT_TRUE(ReadIntoDocument(back, "C:\\RANDOM.BBS", false));
        ASSERT_EQ(DocumentRuns(back.lines), WithoutTrailingBlanks(doc)) << round;
        // Saves what was read back, which no longer has the trailing black blanks. Equal bytes
        // mean that loading and saving again neither adds nor drops a code, so a file does not
        // grow from being opened and saved.
        ASSERT_TRUE(SaveDocument(back.lines, "C:\\AGAIN.BBS"));
        ASSERT_EQ(dir.ReadFile("AGAIN.BBS"), dir.ReadFile("RANDOM.BBS")) << round;
    }
}

TEST(SaveDocument, TheTextAroundConditionsKeepsItsColoursThroughAReload) {
    kit::KitTest kit;
    TempDir dir;
    // the condition's own colour is that of the text it guards
    const auto owned = DocOf({{{"@IFSEC=SYSOP@", 0x0E}}, {{"secret", 0x0E}}, {{"@ELSE@", 0x1F}}, {{"others", 0x1F}},
                              {{"x", 0x0E}, {"@ENDIF@", 0x0C}}, {{"after", 0x0C}}});
    ASSERT_TRUE(SaveDocument(*owned, "C:\\COND.BBS"));
    EditDocument back;
    ASSERT_TRUE(ReadIntoDocument(back, "C:\\COND.BBS", false));
    ASSERT_EQ(back.lines.Count(), owned->Count());
    // Only the lines between the conditions are compared. A condition line is written as its bare
    // condition: "x@ENDIF@" loses its "x" and both colours, and "after" then has to begin with
    // "@0C@" of its own to come back in 0x0C.
    for (int i : {1, 3, 5}) EXPECT_EQ(RunsOf(*back.lines.At(i)), RunsOf(*owned->At(i))) << "line " << i + 1;
}

TEST(SaveDocument, TextOfAtSignsAndHexadecimalDigitsComesBackAsItWas) {
    kit::KitTest kit;
    TempDir dir;
    std::mt19937 rng(36);
    for (int round = 0; round < 40; ++round) {
        // Four of the 21 characters are "@" and sixteen are digits, so colour changes often fall
        // right behind an "@" and two digits, where the save has to part the text from the code.
        auto owned = RandomDocument(rng, "@@@@0123456789ABCDEFx");
        TDrawDocument& doc = *owned;
        // a colour code typed in one colour is a colour code: such text is none of this test's
        for (int i = 0; i < doc.Count(); ++i) {
            TDrawLine& l = *doc.At(i);
            // Looks only at the two "@" and their attributes, not at what stands between, so it
            // removes a little more than real codes. An "@" pair in different colours is kept: the
            // save writes a colour code somewhere between the two, and that separates them. Since
            // the replaced characters can change what ends like the start of a code, the line is
            // measured again afterwards.
            for (int c = 0; c + 3 < l.Count(); ++c)
                if (l.CharAt(c) == '@' && l.CharAt(c + 3) == '@' && l.AttrAt(c) == l.AttrAt(c + 3))
                    l.SetCell(c + 3, MakeCell('x', l.AttrAt(c + 3)));
            while (LineTooColorful(doc, i)) l.DeleteCell(l.Count() - 1);
        }
        ASSERT_TRUE(SaveDocument(doc, "C:\\AT.BBS")) << round;
        EditDocument back;
        ASSERT_TRUE(ReadIntoDocument(back, "C:\\AT.BBS", false));
        ASSERT_EQ(DocumentRuns(back.lines), WithoutTrailingBlanks(doc)) << round;
    }
}

TEST(SaveDocument, TheSavedFileShownByATerminalEqualsTheDocument) {
    kit::KitTest kit;
    TempDir dir;
    std::mt19937 rng(2024);
    // Printable ASCII only, as a terminal would act on control bytes instead of showing them in a
    // cell.
    std::string printable;
    for (int c = 32; c < 127; ++c)
        if (c != '@' && c != '|') printable += char(c);
    for (int round = 0; round < 10; ++round) {
        auto owned = RandomDocument(rng, printable);
        const TDrawDocument& doc = *owned;
        ASSERT_TRUE(SaveDocument(doc, "C:\\SHOWN.BBS"));
        std::string file = dir.ReadFile("SHOWN.BBS"), ansi;
        uint8_t last = door::kUnknownAttr;
        // Each line of the file ends in CR LF and the text itself holds neither character, so the
        // search finds an end for every line and the pieces match the document's rows.
        for (size_t start = 0; start < file.size();) {
            size_t end = file.find("\r\n", start);
            ansi += AsAnsi(file.substr(start, end - start), last) + "\r\n";
            start = end + 2;
        }
        // The spare row keeps the last CR LF from scrolling the first row away, and 256 columns
        // keep a line of 255 cells from reaching the right edge and wrapping.
        tv::testing::TerminalEmulator vt(doc.Count() + 1, 256);
        vt.Feed(ansi);
        const std::vector<Runs> want = WithoutTrailingBlanks(doc);
        for (int row = 0; row < doc.Count(); ++row) {
            int col = 0;
            for (const test::Run& r : want[size_t(row)])
                for (char c : r.text) {
                    ASSERT_EQ(vt.Char(row, col), uint32_t(uint8_t(c))) << round << " row " << row << " col " << col;
                    ASSERT_EQ(int(vt.PcAttribute(row, col)), int(r.attr)) << round << " row " << row << " col " << col;
                    ++col;
                }
            // Beyond the written cells nothing may show, so a stray character from a badly
            // translated code is caught here; only characters are checked, since blanks on black
            // were not written and leave no colour behind.
            for (; col < 256; ++col) {
                uint32_t ch = vt.Char(row, col);
                ASSERT_TRUE(ch == 0 || ch == ' ') << round << " row " << row << " col " << col;
            }
        }
    }
}

// Text that ends in "@" and a code's name ("sysop@BBS") is text: the code that follows it for the
// next colour, in the line or at its end, must not close it into a code the door would expand.
TEST(SaveDocument, TextEndingInACodesNameIsShownByTheDoorAsItStands) {
    kit::KitTest kit;
    TempDir dir;
    // The first line is written as "@07@Mail sysop@@07@BBS@0E@ or call@07@": the code put in after
    // the "@" repeats the colour already in force, so nothing changes on the screen, yet "@BBS"
    // and the "@" of "@0E@" no longer meet.
    const std::vector<Runs> lines = {
        {{"Mail sysop@BBS", 0x07}, {" or call", 0x0E}},
        {{"Mail sysop@BBS", 0x07}},  // the next line's colour ends this one
        {{"x@NODE12", 0x0E}, {"y", 0x0F}},
        {{"@SUB10", 0x0F}, {"z", 0x0A}},
        {{"@YNDEF", 0x0A}, {"!", 0x0B}},
        {{"@user@@CLS", 0x0B}, {".", 0x0C}},
        {{"@3F", 0x0C}, {"ok", 0x1F}},
        {{"@NODE", 0x1F}},
    };
    const auto owned = DocOf(lines);
    ASSERT_TRUE(SaveDocument(*owned, "C:\\MAIL.BBS"));
    door::DoorSession session;
    door::ScopedSession use{session};
    door::InitDisplayEmulation();
    // Any code the door looks up here yields "#", so a name expanded by mistake puts a character
    // on the screen that differs from the text.
    session.codeValue = [](int, int, bool) { return std::string("#"); };
    const std::string file = dir.ReadFile("MAIL.BBS");
    door::InterpretDisplayText(file);
    for (int row = 0; row < int(lines.size()); ++row) {
        int col = 0;
        for (const test::Run& r : lines[size_t(row)])
            for (char c : r.text) {
                const Cell cell = session.local.cells[row][col];
                EXPECT_EQ(cell.ch, uint8_t(c)) << "row " << row + 1 << " col " << col + 1 << "\n" << file;
                EXPECT_EQ(int(cell.attr), int(r.attr)) << "row " << row + 1 << " col " << col + 1;
                ++col;
            }
        // The cell behind the text must still be blank, which catches output that is longer than
        // the line, such as half a code shown as text.
        EXPECT_EQ(session.local.cells[row][col].ch, ' ') << "row " << row + 1 << " ends there\n" << file;
    }
    // and the editor reads the file back as it was
    EditDocument back;
    ASSERT_TRUE(ReadIntoDocument(back, "C:\\MAIL.BBS", false));
    // The reload can be compared with `lines` directly: no two neighbouring runs share an
    // attribute and no line ends in blanks, so the runs are already in the form a reload gives.
    EXPECT_EQ(DocumentRuns(back.lines), lines);
}

// A condition's word beside a change of colour is text: "@ELSE" before a colour code, "ELSE@" or
// "IFSEC=" after one, made the line hold "@ELSE@" or "@IFSEC=" with the code's "@", so the save
// kept only that condition (the words around it were lost); and a line that began "@ELSE" just
// before a code switched the door's block there.
TEST(SaveDocument, AConditionsWordBesideAChangeOfColourStaysText) {
    kit::KitTest kit;
    TempDir dir;
    // The fourth line starts in the colour its predecessor ended with, so it opens without a code
    // and is written "@@0A@ELSE@0F@ begins this line". It begins with "@@" where it would
    // otherwise begin with "@ELSE@".
    const std::vector<Runs> lines = {
        {{"@IFSEC=SYSOP@", 0x0E}},
        {{"@ELSE", 0x0E}, {" is a word here", 0x0F}},
        {{"so is @ENDIF", 0x0F}, {"!", 0x0A}},
        {{"@ELSE", 0x0A}, {" begins this line", 0x0F}},  // in the colour the line before left
        {{"@ENDIF", 0x0F}},                               // the next line's code ends it
        {{"Note: ", 0x07}, {"ELSE@ stays", 0x0E}},
        {{"and ", 0x0E}, {"IFSEC=SYSOP@ too", 0x0B}},
        {{"@ENDIF@", 0x0B}},
    };
    const auto owned = DocOf(lines);
    ASSERT_TRUE(SaveDocument(*owned, "C:\\COND.BBS"));
    EditDocument back;
    ASSERT_TRUE(ReadIntoDocument(back, "C:\\COND.BBS", false));
    ASSERT_EQ(back.lines.Count(), owned->Count()) << dir.ReadFile("COND.BBS");
    // The first and last lines are real conditions and are written without a colour code, so their
    // attributes need not come back; the six between must return cell for cell.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(RunsOf(*back.lines.At(i)), RunsOf(*owned->At(i))) << "line " << i + 1;
    // the sysop sees both lines of his block
    door::IfSecState state;
    std::vector<bool> shown;
    // The lines are converted a second time for the filter, which needs a fresh state from the
    // first line on. `state` carries the open block from line to line, so one word wrongly taken
    // for a condition would also alter the results of the lines after it.
    uint16_t colour = kNoColorSent;
    for (int i = 0; i < owned->Count(); ++i)
        shown.push_back(door::FilterIfSec(state, LineToDisplayText(*owned, i, colour), "SYSOP"));
    EXPECT_EQ(shown, (std::vector<bool>{false, true, true, true, true, true, true, false})) << dir.ReadFile("COND.BBS");
}

TEST(SaveDocument, KeepsTheOldTextAsTheBackup) {
    kit::KitTest kit;
    TempDir dir;
    dir.WriteFile("NEWS.BAK", "older backup");
    // There is no old text to copy, so no new backup is made. The earlier backup is still moved
    // aside and then deleted once the new text has the name; otherwise NEWS.BAK would hold text
    // that was not the predecessor of this file.
    ASSERT_TRUE(SaveDocument(*DocOf({{{"first", 0x07}}}), "C:\\NEWS.BBS"));  // a new file
    EXPECT_EQ(dir.ReadFile("NEWS.BBS"), "@07@first\r\n");
    EXPECT_FALSE(dir.Exists("NEWS.BAK"));  // an earlier backup of that name goes all the same
    ASSERT_TRUE(SaveDocument(*DocOf({{{"second", 0x0E}}}), "C:\\NEWS.BBS"));
    EXPECT_EQ(dir.ReadFile("NEWS.BBS"), "@0E@second@07@\r\n");
    EXPECT_EQ(dir.ReadFile("NEWS.BAK"), "@07@first\r\n");
    // A document without lines gives a file of zero bytes, not one with an empty line, and the
    // text before it still becomes the backup.
    ASSERT_TRUE(SaveDocument(*DocOf({}), "C:\\NEWS.BBS"));
    EXPECT_EQ(dir.ReadFile("NEWS.BBS"), "");
    EXPECT_EQ(dir.ReadFile("NEWS.BAK"), "@0E@second@07@\r\n");
    ASSERT_TRUE(SaveDocument(*DocOf({{{"x", 0x07}}}), "C:\\PLAIN"));  // no extension
    EXPECT_TRUE(dir.Exists("PLAIN"));
    EXPECT_FALSE(dir.Exists("PLAIN.BAK"));
    // The backup of a name without an extension gets ".BAK" added. It appears only with this
    // second save, when there is an older PLAIN to copy.
    ASSERT_TRUE(SaveDocument(*DocOf({{{"y", 0x07}}}), "C:\\PLAIN"));
    EXPECT_EQ(dir.ReadFile("PLAIN.BAK"), "@07@x\r\n");
    for (const char* left : {"NEWS.$$$", "NEWS.$$B", "PLAIN.$$$", "PLAIN.$$B"}) EXPECT_FALSE(dir.Exists(left)) << left;
}

TEST(SaveDocument, AFailedSaveLeavesTheFileAndItsBackupAsTheyWere) {
    kit::KitTest kit;
    TempDir dir;
    Messages messages;
    auto reset = [&] {
        dir.WriteFile("MENU.BBS", "original\r\n");
        dir.WriteFile("MENU.BAK", "backup\r\n");
    };
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(dir.ReadFile("MENU.BBS"), "original\r\n") << what;
        EXPECT_EQ(dir.ReadFile("MENU.BAK"), "backup\r\n") << what;
        EXPECT_FALSE(dir.Exists("MENU.$$$")) << what;
        EXPECT_FALSE(dir.Exists("MENU.$$B")) << what;
        EXPECT_FALSE(dir.Exists("MENU.$$C")) << what;
    };
    const auto docOwned = DocOf({{{"new", 0x07}}});
    const TDrawDocument& doc = *docOwned;
    // Builds a fault for one kind of operation on paths that contain `pathPart`; everything else
    // returns 0 and goes ahead. A non-zero `error` fails the operation outright, while 0 halves
    // the byte count: the 10 bytes of "original\r\n" become 5, and CopyWhole has to notice that
    // fewer bytes were put than it got.
    auto failAt = [](dos::Op which, const char* pathPart, uint16_t error) {
        dos::SetFaultHook([=](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op != which || path.find(pathPart) == std::string::npos) return 0;
            if (error == 0) count /= 2;  // a short write: the disk is full
            return error;
        });
    };
    const auto colourful = DocOf({{{"ok", 0x07}}, {{std::string(252, 'a'), 0x07}}});
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        const TDrawDocument* saved = nullptr;  // the document, when not `doc`
    };
    // Stands for a file open on another node. CopyWhole opens the old text with kDenyAll and so
    // fails on a held MENU.BBS; a held MENU.BAK stops the rename that moves it aside. Both come
    // before the file or its backup has changed its name.
    dos::Handle held = dos::kNoHandle;
    const Case cases[] = {
        {"too many colours", [] {}, "Line 2 has too many different colors - cannot save file", colourful.get()},
        {"the new file cannot be made", [&] { failAt(dos::Op::Create, "MENU.$$$", dos::kAccessDenied); },
         "Could not create C:\\MENU.BBS"},
        {"the disk is full", [&] { failAt(dos::Op::Write, "MENU.$$$", 0); }, "Error writing C:\\MENU.BBS"},
        {"the old text's copy is cut short", [&] { failAt(dos::Op::Write, "MENU.$$C", 0); },
         "Could not rename C:\\MENU.BBS to C:\\MENU.BAK"},
        {"another node shows the file", [&] { dos::Open("C:\\MENU.BBS", dos::kReadOnly | dos::kDenyNone, held); },
         "Could not rename C:\\MENU.BBS to C:\\MENU.BAK"},
        {"another node reads the backup", [&] { dos::Open("C:\\MENU.BAK", dos::kReadOnly | dos::kDenyNone, held); },
         "Could not rename C:\\MENU.BBS to C:\\MENU.BAK"},
        {"the new text cannot take the name", [&] { failAt(dos::Op::Rename, "MENU.$$$", dos::kAccessDenied); },
         "Error writing C:\\MENU.BBS"},
    };
    for (const Case& c : cases) {
        reset();
        c.arrange();
        messages.rows.clear();
        // The failure message waits for a key, so one must be queued before the save or the test
        // would hang there.
        kit::PushKeys("x");
        EXPECT_FALSE(SaveDocument(c.saved ? *c.saved : doc, "C:\\MENU.BBS")) << c.what;
        // The fault and the open handle end with their case; left in place, they would reach the
        // next one.
        dos::SetFaultHook({});
        if (held != dos::kNoHandle) dos::Close(held);
        held = dos::kNoHandle;
        EXPECT_EQ(messages.rows, std::vector<std::string>{c.message}) << c.what;
        unchanged(c.what);
    }
    // The same save goes through once nothing stands in its way, and the backup it makes is the
    // untouched original, so the failures before it left nothing that blocks a later save.
    EXPECT_TRUE(SaveDocument(doc, "C:\\MENU.BBS"));
    EXPECT_EQ(dir.ReadFile("MENU.BAK"), "original\r\n");
}

// A signal that ends tvDRAW in the middle of a save (Ctrl+C, a closed window) never leaves the
// file missing: it holds the old text or the new one, whichever step the signal came at.
TEST(SaveDocument, AnEndingSignalMidSaveLeavesTheOldTextOrTheNew) {
    TempDir dir;
    const auto docOwned = DocOf({{{"new", 0x07}}});
    const TDrawDocument& doc = *docOwned;
    // Each name is the source of one rename in WriteAndSwap: the old backup moves aside, the copy
    // becomes the backup, the new text takes the name. The files are written afresh for each,
    // since the save before has replaced them.
    for (const char* at : {"MENU.BAK", "MENU.$$C", "MENU.$$$"}) {  // the renames, in their order
        dir.WriteFile("MENU.BBS", "original\r\n");
        dir.WriteFile("MENU.BAK", "backup\r\n");
        EXPECT_EXIT(
            {
                kit::KitTest kit;
                dos::SetFaultHook([at](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
                    // The signal is raised just as the rename is about to run.
                    // EndingSignalsDeferred holds it until WriteAndSwap has returned, and then it
                    // ends the child process. If it were lost, the child would exit with 3 and the
                    // check for SIGTERM would fail.
                    if (op == dos::Op::Rename && path.ends_with(at)) raise(SIGTERM);
                    return 0;
                });
                SaveDocument(doc, "C:\\MENU.BBS");
                std::exit(3);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        ASSERT_TRUE(dir.Exists("MENU.BBS")) << at;
        const std::string text = dir.ReadFile("MENU.BBS");
        EXPECT_TRUE(text == "original\r\n" || text == "@07@new\r\n") << at << ": " << text;
    }
}

// A stop at any moment of a save (the power goes, the process is killed) leaves the file the
// nodes show whole, with the old text or the new, and the same save made again afterwards goes
// through and leaves no side file.
TEST(SaveDocument, AStopAtAnyMomentLeavesTheOldTextOrTheNewAndTheNextSaveIsClean) {
    TempDir dir;
    const auto docOwned = DocOf({{{"new", 0x07}}});
    const TDrawDocument& doc = *docOwned;
    int moments = 0;
    auto saveStoppedAt = [&](int stopAt) {
        return tv::testing::RunStoppedAt(stopAt, [&] {
            kit::KitTest kit;
            return SaveDocument(doc, "C:\\MENU.BBS") ? 0 : 1;
        }, &moments);
    };
    auto reset = [&] {
        // The side files of the stopped save before are removed too, so that each stop starts from
        // the same two files.
        for (const char* f : {"MENU.BBS", "MENU.BAK", "MENU.$$$", "MENU.$$B", "MENU.$$C"}) std::remove(dir.Linux(f).c_str());
        dir.WriteFile("MENU.BBS", "original\r\n");
        dir.WriteFile("MENU.BAK", "backup\r\n");
    };
    reset();
    // The run with 0 is not stopped: it must succeed, and it leaves in `moments` the number of
    // points at which a save can be stopped.
    ASSERT_EQ(saveStoppedAt(0), 0);
    const int count = moments;
    // With no moments counted the loop below would not run and the test would pass without
    // checking anything.
    ASSERT_GT(count, 3);
    for (int stop = 1; stop <= count; ++stop) {
        reset();
        ASSERT_EQ(saveStoppedAt(stop), 99) << stop;
        ASSERT_TRUE(dir.Exists("MENU.BBS")) << "stop " << stop;
        const std::string text = dir.ReadFile("MENU.BBS");
        EXPECT_TRUE(text == "original\r\n" || text == "@07@new\r\n") << "stop " << stop << ": " << text;
        // the sysop saves again
        EXPECT_EQ(saveStoppedAt(0), 0) << "stop " << stop;
        EXPECT_EQ(dir.ReadFile("MENU.BBS"), "@07@new\r\n") << "stop " << stop;
        const std::string backup = dir.ReadFile("MENU.BAK");
        // Which text the backup holds depends on the stop. Before the new text took the name, the
        // second save copies "original"; after it, MENU.BBS already held the new text, and that is
        // what gets copied.
        EXPECT_TRUE(backup == "original\r\n" || backup == "@07@new\r\n") << "stop " << stop << ": " << backup;
        // The second save writes over a leftover $$$ or $$C, and it replaces or finally deletes a
        // leftover $$B, so nothing of the stopped save remains.
        for (const char* left : {"MENU.$$$", "MENU.$$B", "MENU.$$C"})
            EXPECT_FALSE(dir.Exists(left)) << "stop " << stop << " left " << left;
    }
}
