#include "draw/editor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/config.h"
#include "door/displaycodes.h"
#include "draw/boxchars.h"
#include "draw/drawtest.h"
#include "draw/loader.h"
#include "draw/saver.h"
#include "draw/settings.h"
#include "platform/dosfs.h"
#include "platform/kit/script.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::draw;
using namespace tv::draw::test;

namespace {

const std::string ESC = "\x1b";

// Keys of a script: kit::PushKeys names, and in braces the keys a script cannot name otherwise:
// {kp7} the keypad's 7 as the keypad's application code sends it (NumLock on), {kp-} and {kp+} the
// grey keys, {S-Right} (and Left, Up, Down) an arrow with Shift held.
void PushScript(std::string_view s) {
    while (!s.empty()) {
        const size_t open = s.find('{');
        ASSERT_TRUE(kit::PushKeys(s.substr(0, open))) << s;
        if (open == std::string_view::npos) return;
        const size_t close = s.find('}', open);
        const std::string_view name = s.substr(open + 1, close - open - 1);
        s = s.substr(close + 1);
        if (name.substr(0, 2) == "kp") {
            static const std::string pad = "789-456+1230";
            const size_t k = pad.find(name[2]);
            InputEvent e;
            e.key = uint16_t((0x47 + k) << 8 | uint8_t(name[2]));
            e.numLock = name[2] == '-' || name[2] == '+' ? -1 : 1;
            keyboard().PushEvent(e);
        } else if (name.substr(0, 2) == "S-") {
            keyboard().Push(kit::KeyByName(name.substr(2)), kShiftLeft);
        } else {
            FAIL() << "unknown key " << name;
        }
    }
}

std::vector<std::string> Texts(const TDrawDocument& doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.Count(); ++i) {
        std::string t;
        for (int c = 0; c < doc.At(i)->Count(); ++c) t += char(doc.At(i)->CharAt(c));
        out.push_back(t);
    }
    return out;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEditorSettings();
        speaker() = SpeakerLog{};
    }
    void TearDown() override { ResetEditorSettings(); }

    // An editor on lines of text in 07h, the cursor placed.
    void Open(const std::vector<std::string>& lines, int line = 0, int col = 0) {
        ed = std::make_unique<TDrawEditor>();
        ASSERT_EQ(ed->Init("C:\\BBS\\DISPLAY\\TEST.BBS"), kit::kErrNone);
        for (const std::string& l : lines) AddLine(ed->Doc().lines, {{l, 0x07}});
        ed->MoveCursor(line, col);
        ed->Draw();
    }
    // Runs the editor's commands until the script's keys are used up.
    void Run(std::string_view script) {
        PushScript(script);
        while (keyboard().Pending() > 0) ed->Step();
    }
    std::vector<std::string> Lines() { return Texts(ed->Doc().lines); }

    kit::KitTest kit;
    std::unique_ptr<TDrawEditor> ed;
};

struct ScriptCase {
    const char* what;
    std::vector<std::string> lines;
    int line, col;
    const char* keys;
    std::vector<std::string> want;
    int wantLine, wantCol;
    bool beeps = false;
};

TEST_F(EditorTest, KeyScripts) {
    const std::string s200(200, 'a'), s60(60, 'b'), s254(254, 'c'), s56(56, 'd'), s55(55, 'e');
    const std::string d = "\xC4", corner = "\xBF", v = "\xB3";
    const ScriptCase cases[] = {
        {"typing at the line's end", {"abc"}, 0, 3, "de", {"abcde"}, 0, 5},
        {"typing on the -EOF- row appends a line", {"a"}, 1, 0, "xy", {"a", "xy"}, 1, 2},
        {"typing at column 254 stays there", {""}, 0, 254, "x", {std::string(254, ' ') + "x"}, 0, 254},
        {"a line of 254 cells takes no more in insert mode", {s254}, 0, 10, "x", {s254}, 0, 10},
        {"overwrite mode", {"abcd"}, 0, 1, "<Ins>XY", {"aXYd"}, 0, 3},
        {"Enter splits in insert mode", {"abcdef"}, 0, 3, "<Enter>", {"abc", "def"}, 1, 0},
        {"Enter only moves in overwrite mode", {"abcdef", "g"}, 0, 3, "<Ins><Enter>", {"abcdef", "g"}, 1, 0},
        {"Enter on the -EOF- row appends a line", {"a"}, 1, 0, "<Enter>", {"a", ""}, 2, 0},
        {"^N splits and the cursor stays", {"abcdef"}, 0, 2, "<^N>", {"ab", "cdef"}, 0, 2},
        {"Backspace deletes left", {"abc"}, 0, 2, "<BS>", {"ac"}, 0, 1},
        {"Backspace at column 0 joins", {"abc", "def"}, 1, 0, "<BS>", {"abcdef"}, 0, 3},
        {"a join past 255 cells beeps", {s200, s60}, 1, 0, "<BS>", {s200, s60}, 1, 0, true},
        {"Delete at the line's end joins at the cursor", {"ab", "cd"}, 0, 4, "<Del>", {"ab  cd"}, 0, 4},
        {"Delete past 255 cells beeps", {s200, s60}, 0, 200, "<Del>", {s200, s60}, 0, 200, true},
        {"Delete joining into 256 cells beeps", {s200, s56}, 0, 200, "<Del>", {s200, s56}, 0, 200, true},
        {"Delete joining into 255 cells joins", {s200, s55}, 0, 200, "<Del>", {s200 + s55}, 0, 200},
        {"^T deletes up to the next word", {"abc def"}, 0, 0, "<^T>", {"def"}, 0, 0},
        {"^T from inside a word", {"abc   def"}, 0, 1, "<^T>", {"adef"}, 0, 1},
        {"^T without a next word deletes to the end", {"abc def"}, 0, 5, "<^T>", {"abc d"}, 0, 5},
        {"^T at the end joins", {"abc", "def"}, 0, 3, "<^T>", {"abcdef"}, 0, 3},
        {"^Q^Y deletes to the end", {"abcdef"}, 0, 2, "<^Q><^Y>", {"ab"}, 0, 2},
        {"^Y deletes the line", {"a", "b", "c"}, 1, 0, "<^Y>", {"a", "c"}, 1, 0},
        {"Tab lines up with the next word above", {"abc   def", ""}, 1, 0, "<Tab>", {"abc   def", "      "}, 1, 6},
        {"word right and left", {"ab cd  ef"}, 0, 0, "<^F><^F><CtrlLeft>", {"ab cd  ef"}, 0, 3},
        {"word right at the end goes to the next line", {"ab", "cd"}, 0, 2, "<CtrlRight>", {"ab", "cd"}, 1, 0},
        {"word left at column 0 goes to the end above", {"abcd", "ef"}, 1, 0, "<^A>", {"abcd", "ef"}, 0, 4},
        {"word right on a full line stops at column 254", {s254 + "c", "d"}, 0, 250, "<^F>", {s254 + "c", "d"}, 0, 254},
        {"and goes on to the next line from there", {s254 + "c", "d"}, 0, 250, "<^F><^F>", {s254 + "c", "d"}, 1, 0},
        {"word left to a full line above stops at column 254", {s254 + "c", ""}, 1, 0, "<^A>", {s254 + "c", ""}, 0, 254},
        {"^Q^S and ^Q^D", {"abcdef"}, 0, 3, "<^Q>s<^Q><^D>", {"abcdef"}, 0, 6},
        {"^P types a control character", {""}, 0, 0, "<^P><^B><^P><^M>", {"\x02"}, 0, 1},
        {"a copied block pasted at the end", {"abcd", "efgh"}, 0, 1, "<F3><Down><Right><Alt+C><CtrlPgDn><Alt+V><Enter>",
         {"abcd", "efgh", "bc", "fg"}, 2, 0},
        {"a 3-line clipboard pasted on the last line appends two",
         {"abc", "def", "ghi"}, 0, 0, "<F3><Down*2><Alt+C><Alt+V><Enter>", {"abc", "def", "ahi", "d", "g"}, 2, 0},
        {"the paste moves with the arrows", {"abcd", "efgh"}, 0, 0, "<F3><Alt+C><Alt+V><Right*2><Down><Enter>",
         {"abcd", "efah"}, 1, 2},
        {"Esc leaves the paste without writing", {"abcd"}, 0, 0, "<F3><Right><Alt+C><End><Alt+V><Esc>", {"abcd"}, 0, 4},
        {"a paste is clipped at 255 cells", {std::string(250, 'x'), "0123456789"}, 1, 0,
         "<F3><Right*9><Alt+C><Up><End><Alt+V><Enter>", {std::string(250, 'x') + "01234", "0123456789"}, 0, 250},
        {"Del blanks a marked block", {"abcd"}, 0, 1, "<F3><Right><Del>", {"a  d"}, 0, 2},
        {"line drawing right and down", {""}, 0, 0, "<F5><Right><Right><Down><F5>",
         {d + d + corner, "  " + v}, 1, 2},
        {"line drawing crosses a line", {"", d + d + d, ""}, 0, 1, "<F5><Down><Down>",
         {" \xB3", "\xC4\xC5\xC4", " \xB3"}, 2, 1},
        {"cursor position mode inserts the sequence at the start", {"abc", "", "", "", ""}, 0, 1,
         "<Alt+P><Down*4><Right*8><Alt+P>", {"a" + ESC + "[5;10Hbc", "", "", "", ""}, 0, 8},
        {"a sequence that does not fit the line whole is not inserted", {std::string(250, 'a')}, 0, 250,
         "<Alt+P><Down><Alt+P>", {std::string(250, 'a')}, 0, 250},
        {"cursor position mode left by Esc inserts nothing", {"abc"}, 0, 1, "<Alt+P><Down><Esc>", {"abc"}, 0, 1},
        {"cursor position mode ended by typing", {""}, 0, 0, "<Alt+P><Right*2>x", {ESC + "[1;3Hx"}, 0, 7},
        {"keypad 7 with set 1 types 7", {""}, 0, 0, "{kp7}", {"7"}, 0, 1},
        {"the grey minus types itself with set 1", {""}, 0, 0, "{kp-}", {"-"}, 0, 1},
        {"Shift moves the marked block", {"abcd"}, 0, 0, "<F3><Right>{S-Right}<Del>", {"a  d"}, 0, 2},
        {"Alt+M stands in for Shift", {"abcd"}, 0, 0, "<F3><Right><Alt+M><Right><Del>", {"a  d"}, 0, 2},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEditorSettings();
        speaker() = SpeakerLog{};
        keyboard().SetShiftState(0);
        Open(c.lines, c.line, c.col);
        Run(c.keys);
        EXPECT_EQ(Lines(), c.want);
        EXPECT_EQ(ed->CursorLine(), c.wantLine);
        EXPECT_EQ(ed->CursorCol(), c.wantCol);
        EXPECT_EQ(speaker().tones > 0, c.beeps);
        if (c.beeps) {
            EXPECT_EQ(speaker().lastHz, 220);
        }
        ed.reset();
    }
}

}  // namespace

namespace {

TEST_F(EditorTest, DrawsTheTextTheEofRowAndTheStatusLine) {
    Open({"Hello", "world"}, 1, 2);
    EXPECT_EQ(kit::KitTest::Row(1).substr(0, 6), "Hello ");
    EXPECT_EQ(kit::KitTest::Row(3).substr(0, 6), "-EOF- ");
    EXPECT_EQ(screen().At(3, 1).attr, 0x4F);
    const std::string status = kit::KitTest::Row(25);
    EXPECT_EQ(status.substr(0, 5), "Color");
    EXPECT_EQ(status.substr(9, 3), "2:3");
    EXPECT_EQ(status.substr(19, 10), "Mode: Text");
    EXPECT_EQ(status.substr(44, 29), "File: C:\\BBS\\DISPLAY\\TEST.BBS");
    EXPECT_EQ(screen().At(25, 1).attr, 0x0E);                // "Color" in the current colour
    EXPECT_EQ(screen().At(25, 20).attr, 0x1F);
    EXPECT_EQ(screen().WhereX(), 3);
    EXPECT_EQ(screen().WhereY(), 2);

    Run("x<F3><Left*2><Up>");
    EXPECT_EQ(kit::KitTest::Row(25)[7], '\x0F');  // modified
    EXPECT_NE(kit::KitTest::Row(25).find("Selecting block"), std::string::npos);
    for (int col = 1; col <= 4; ++col) {
        EXPECT_EQ(screen().At(1, col).attr, col >= 2 ? 0x70 : 0x07) << col;
        EXPECT_EQ(screen().At(2, col).attr, col >= 2 ? 0x70 : 0x07) << col;
    }
    Run("<F5>");  // a command that ends the block
    EXPECT_EQ(screen().At(1, 2).attr, 0x07);
    EXPECT_NE(kit::KitTest::Row(25).find("Mode: Single lines"), std::string::npos);
}

TEST_F(EditorTest, AViewThatMovesIsDrawnAnew) {
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += char('a' + i % 26);
    Open({wide, wide});
    Run("<End>");  // the view moves sideways with the cursor
    ASSERT_EQ(ed->LeftCol(), 121);
    EXPECT_EQ(kit::KitTest::Row(1).substr(0, 79), wide.substr(121, 79));
    EXPECT_EQ(kit::KitTest::Row(2).substr(0, 79), wide.substr(121, 79));
    Run("<Home>");
    EXPECT_EQ(kit::KitTest::Row(2).substr(0, 80), wide.substr(0, 80));

    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("line " + std::to_string(i));
    Open(lines, 30, 0);
    ASSERT_EQ(ed->TopLine(), 7);
    Run("<^Z>");  // the view scrolls while the cursor stays on its line
    EXPECT_EQ(ed->CursorLine(), 30);
    EXPECT_EQ(kit::KitTest::Row(1).substr(0, 7), "line 8 ");
    Run("<^W><^W>");
    EXPECT_EQ(kit::KitTest::Row(1).substr(0, 7), "line 6 ");
}

TEST_F(EditorTest, QuickKeySetsAndTheKeypadPanel) {
    Open({""});
    EXPECT_EQ(ed->KeypadPanel(), 0);
    Run("<F6><Down><Enter>");  // " Quick key sets ": the second set
    EXPECT_EQ(editorSettings().quickSet, 2);
    Run("{kp7}{kp+}");         // the keypad's application codes: NumLock is on
    EXPECT_EQ(Lines(), std::vector<std::string>{"\xDA\xB3"});
    // the cursor is in the window's top third: the panel sits at the bottom of the text
    ASSERT_EQ(ed->KeypadPanel(), 2);
    // at the right edge: its rows and the set's characters
    EXPECT_EQ(kit::KitTest::Row(18).substr(71), std::string(9, '\xDF'));
    EXPECT_EQ(kit::KitTest::Row(19).substr(71), " \xDA \xC2 \xBF \xC4 ");
    EXPECT_EQ(kit::KitTest::Row(21).substr(71), " \xC3 \xC5 \xB4 \xB3 ");
    EXPECT_EQ(kit::KitTest::Row(23).substr(71), " \xC0 \xC1 \xD9   ");
    EXPECT_EQ(kit::KitTest::Row(24).substr(71), std::string(9, '\xDC'));
    EXPECT_EQ(screen().At(18, 72).attr, 0x10);
    EXPECT_EQ(screen().At(20, 72).attr, 0x1F);
    // the cursor coming into the panel's third sends it to the other end
    Run("<Enter*17>");
    EXPECT_EQ(ed->KeypadPanel(), 1);
    EXPECT_EQ(kit::KitTest::Row(1).substr(71), std::string(9, '\xDF'));
    EXPECT_EQ(kit::KitTest::Row(18).substr(71), std::string(9, ' '));
    // a key that tells NumLock is off: the panel goes
    InputEvent off;
    off.key = kit::kKeyUp;
    off.numLock = 0;
    keyboard().PushEvent(off);
    while (keyboard().Pending() > 0) ed->Step();
    EXPECT_EQ(ed->KeypadPanel(), 0);
    EXPECT_EQ(kit::KitTest::Row(1).substr(71), std::string(9, ' '));
    EXPECT_EQ(ed->CursorLine(), 16);
}

TEST_F(EditorTest, AltNStandsInForNumLockOnPlainDigits) {
    Open({""});
    editorSettings().quickSet = 2;
    Run("7");
    EXPECT_EQ(Lines(), std::vector<std::string>{"7"});
    Run("<Alt+N>7-0");  // the digit keys are the keypad now; the 0 key types a 0 all the same
    EXPECT_EQ(Lines(), std::vector<std::string>{"7\xDA\xC4" "0"});
    EXPECT_EQ(ed->KeypadPanel(), 2);
    Run("<Alt+N>7");
    EXPECT_EQ(Lines(), std::vector<std::string>{"7\xDA\xC4" "07"});
    EXPECT_EQ(ed->KeypadPanel(), 0);
}

TEST_F(EditorTest, PaintingAndFillingBlocks) {
    Open({"abcd", "ef"});
    editorSettings().color = 0x1E;
    Run("<F4>");  // no block: nothing
    EXPECT_FALSE(ed->Doc().modified);
    Run("<F3><Down><Right*3><F4>");  // cells past the second line's end are made as blanks
    EXPECT_EQ(RunsOf(*ed->Doc().lines.At(0)), (Runs{{"abcd", 0x1E}}));
    EXPECT_EQ(RunsOf(*ed->Doc().lines.At(1)), (Runs{{"ef  ", 0x1E}}));

    // background only: the foreground stays
    editorSettings().color = 0x40;
    Run("<CtrlPgUp><F3><Right><Down><AltF4><Enter>");
    EXPECT_EQ(RunsOf(*ed->Doc().lines.At(0)), (Runs{{"ab", 0x4E}, {"cd", 0x1E}}));
    // Esc in the paint type menu keeps the block marked
    Run("<F3><AltF4><Esc>");
    EXPECT_TRUE(ed->BlockShown());

    // F7 fills the block's characters, Alt+F7 replaces one character by another
    Run("<F5><F5><CtrlPgUp><F3><Right><F7>Z<Enter>");
    EXPECT_EQ(Texts(ed->Doc().lines)[0], "ZZcd");
    EXPECT_EQ(ed->Doc().lines.At(0)->AttrAt(0), 0x4E);
    Run("<CtrlPgUp><F3><Down><Right*3><AltF7>Z<Enter>#<Enter>");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"##cd", "ef  "}));

    // Alt+U takes the colour under the cursor, 07h past the end
    Run("<F5><F5><CtrlPgUp><Alt+U>");
    EXPECT_EQ(editorSettings().color, 0x4E);
    Run("<End><Right><Alt+U>");
    EXPECT_EQ(editorSettings().color, 0x07);
}

TEST_F(EditorTest, TheAsciiTableTypesACharacter) {
    std::vector<int> topics;
    kit::DefaultHooks().help = [&](int topic) { topics.push_back(topic); };
    Open({"ab"});
    Run("<F7><F1><Esc><F3><Right><F7><F1><Esc><F3><Right><AltF7><F1><Esc>");  // to type, fill, replace
    EXPECT_EQ(topics, (std::vector<int>{kHelpCharPicker, kHelpCharPicker, kHelpCharPicker}));
    kit::DefaultHooks().help = {};
    Open({""});
    Run("<F7>A<Enter><F7><Enter>");  // the first item is character 0, typed as a blank
    EXPECT_EQ(Lines(), std::vector<std::string>{"A "});
    // LF would end the saved line and ^Z the saved file where they stand: blanks, as fill too
    Run("<F7><Down*26><Enter><F7><Down*10><Enter>");
    EXPECT_EQ(Lines(), std::vector<std::string>{"A   "});
    Run("<Home><F3><Right><F7><Down*26><Enter>");
    EXPECT_EQ(Lines(), std::vector<std::string>{"    "});
    Run("<F3><Right><F7><Down*10><Enter>");
    EXPECT_EQ(Lines(), std::vector<std::string>{"    "});
}

TEST_F(EditorTest, BoxTypesDrawDoubleLines) {
    Open({""});
    Run("<AltF5><Down*3><Enter>");  // " Select box type ": double lines
    EXPECT_EQ(editorSettings().boxType, 3);
    Run("<F5><Right><Down>");
    EXPECT_NE(kit::KitTest::Row(25).find("Mode: Double lines"), std::string::npos);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\xCD\xBB", " \xBA"}));
    editorSettings().boxType = 1;  // double horizontal: a vertical move stays single
    Run("<Down><Right>");
    // the double line above makes the corner double vertically
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\xCD\xBB", " \xBA", " \xC8\xCD"}));
}

TEST_F(EditorTest, TheMouseClicksDragsAndDraws) {
    Open({"abcdef", "ghijkl", "mnopqr"});
    kit::PushClick(4, 2);  // a click without moving only places the cursor
    while (keyboard().Pending() > 0) ed->Step();
    EXPECT_EQ(ed->CursorLine(), 1);
    EXPECT_EQ(ed->CursorCol(), 3);
    EXPECT_FALSE(ed->BlockShown());

    kit::PushPress(2, 1);
    kit::PushMove(3, 2);
    kit::PushMove(4, 3);
    kit::PushRelease(4, 3);
    while (keyboard().Pending() > 0) ed->Step();
    EXPECT_TRUE(ed->BlockShown());
    const TDrawEditor::Rect r = ed->BlockRect();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{1, 0, 4, 2}));
    Run("<Del>");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a   ef", "g   kl", "m   qr"}));

    // in line-draw mode a drag draws along the row or column it is farther along
    Run("<CtrlPgDn><Enter><F5>");
    kit::PushPress(1, 5);
    kit::PushMove(3, 5);
    kit::PushMove(5, 6);
    kit::PushRelease(5, 6);
    while (keyboard().Pending() > 0) ed->Step();
    EXPECT_EQ(Lines()[4], std::string(5, '\xC4'));
    EXPECT_EQ(ed->CursorCol(), 4);

    // the status line takes no clicks
    kit::PushClick(30, 25);
    while (keyboard().Pending() > 0) ed->Step();
    EXPECT_EQ(ed->CursorLine(), 4);
}

TEST_F(EditorTest, ADragIsDrawnWhileTheButtonIsHeld) {
    Screens shown;  // before the editor, whose command processor takes the hooks when made
    Open({"abcdef", "ghijkl", "mnopqr"});
    kit::PushPress(2, 1);
    kit::PushMove(3, 2);
    kit::PushMove(4, 3);
    kit::PushRelease(4, 3);
    while (keyboard().Pending() > 0) ed->Step();
    // a shot at each mouse report the drag waits for: before the press, then the press, each move
    ASSERT_EQ(shown.shots.size(), 4u);
    EXPECT_EQ(shown.Row(1, 25).substr(9, 3), "1:2");
    EXPECT_EQ(shown.Row(2, 25).substr(9, 3), "2:3");
    EXPECT_NE(shown.Row(2, 25).find("Mode: Selecting block"), std::string::npos);
    EXPECT_EQ(shown.Row(3, 25).substr(9, 3), "3:4");
}

TEST_F(EditorTest, AClickEndsCursorPositionModeAtItsPlace) {
    Open({"abc", "def"});
    Run("<Alt+P>");
    kit::PushClick(3, 2);
    while (keyboard().Pending() > 0) ed->Step();
    EXPECT_FALSE(ed->CursorMode());
    EXPECT_EQ(Lines()[0], ESC + "[2;3Habc");
}

// Whatever changes the text marks the document changed, so that leaving asks before it is lost;
// what only looks at it does not.
TEST_F(EditorTest, EveryEditMarksTheDocumentChanged) {
    const struct {
        const char* what;
        const char* keys;
        bool changes;
    } cases[] = {
        {"a block copied", "<F3><Right><Alt+C>", false},
        {"a block copied and pasted", "<F3><Right><Alt+C><End><Alt+V><Enter>", true},
        {"a character typed", "x", true},
        {"a line deleted", "<^Y>", true},
        {"the line's end deleted", "<Right><^Q><^Y>", true},
        {"a word deleted", "<^T>", true},
        {"a character deleted", "<Del>", true},
    };
    for (const auto& c : cases) {
        Open({"abcd", "efgh"});
        Run(c.keys);
        EXPECT_EQ(ed->Doc().modified, c.changes) << c.what;
    }
}

TEST_F(EditorTest, LeavingAsksWhenSomethingChanged) {
    Open({"abc"});
    Run("<Esc>");  // nothing changed: it leaves at once
    EXPECT_EQ(ed->LastEnding(), TDrawEditor::Ending::Quit);
    Open({"abc"});
    PushScript("x<Esc>n");
    EXPECT_TRUE(ed->Step());
    EXPECT_TRUE(ed->Step());  // "Discard changes?" No: the editor goes on
    PushScript("<Esc>y");
    EXPECT_FALSE(ed->Step());
    EXPECT_EQ(ed->LastEnding(), TDrawEditor::Ending::Quit);
    Open({"abc"});
    PushScript("<F10>");
    EXPECT_FALSE(ed->Step());
    EXPECT_EQ(ed->LastEnding(), TDrawEditor::Ending::Save);
    Open({"abc"});
    PushScript("<Alt+D>y");
    EXPECT_FALSE(ed->Step());
    EXPECT_EQ(ed->LastEnding(), TDrawEditor::Ending::Delete);
}

TEST_F(EditorTest, LowMemoryIsWarnedBeforeEveryCommand) {
    Open({"abc"});
    Messages shown;
    {
        ScopedMemBudget low(kLowMemoryWarning - 1);
        PushScript("<Right*4>");  // each warning waits for a key of its own
        ed->Step();
        ed->Step();
    }
    EXPECT_EQ(std::count(shown.rows.begin(), shown.rows.end(), kLowMemoryText), 2);
    EXPECT_EQ(ed->CursorCol(), 2);
}

TEST_F(EditorTest, TheKeyTableHoldsTheEditorsBindingsInItsReservedSize) {
    const kit::KeyTable& t = EditorKeyTable();
    EXPECT_EQ(t.Bindings().size(), size_t(kEditorKeyBindings + 2));
    EXPECT_LE(t.StoredSize(), kit::kKeyTableReserved);
    // every key of two-key sequences reaches its command; ^Q alone waits for the second key
    const struct { std::vector<uint16_t> keys; uint8_t cmd; } cases[] = {
        {{kit::KeyCtrl('Q'), 'y'}, kit::ccDelEol}, {{kit::KeyCtrl('Q'), kit::KeyCtrl('C')}, kit::ccLastRec},
        {{kit::KeyF(10)}, kit::ccDone}, {{kit::KeyAlt('V')}, ecPaste}, {{0x7F}, kit::ccBack},
        {{kit::kKeyMouseRight}, kit::ccQuit}, {{kit::KeyAltF(9)}, ecSampleData},
    };
    for (const auto& c : cases) {
        uint8_t cmd = 0;
        EXPECT_EQ(t.Find(c.keys.data(), int(c.keys.size()), cmd), kit::KeyTable::kFull);
        EXPECT_EQ(cmd, c.cmd);
    }
}

}  // namespace

namespace {

// The editor's first line holds three characters, which its saved file gives back as they stand.
void ExpectThreeCharactersBackFromTheSavedFile(TDrawEditor& ed) {
    ASSERT_EQ(Texts(ed.Doc().lines).at(0).size(), 3u);
    ASSERT_TRUE(SaveDocument(ed.Doc().lines, "C:\\ROUND.BBS"));
    EditDocument back;
    ASSERT_TRUE(ReadIntoDocument(back, "C:\\ROUND.BBS", false));
    EXPECT_EQ(Texts(back.lines), Texts(ed.Doc().lines));
}

class EditFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEditorSettings(); }
    kit::KitTest kit;
    tv::testing::TempDir dir;
};

TEST_F(EditFileTest, TypesSavesAndKeepsTheBackup) {
    dir.WriteFile("HELLO.BBS", "@0F@Hello\r\n");
    kit::PushKeys("<End> world<F10>");
    EXPECT_TRUE(EditFile("C:\\HELLO.BBS"));
    // the typed text in the current colour (0Eh at start) gets its colour code
    EXPECT_EQ(dir.ReadFile("HELLO.BBS"), "@0F@Hello@0E@ world@07@\r\n");
    EXPECT_EQ(dir.ReadFile("HELLO.BAK"), "@0F@Hello\r\n");
}

TEST_F(EditFileTest, AltRReadsAFileInAtTheCursor) {
    dir.WriteFile("MAIN.BBS", "one\r\ntwo\r\n");
    dir.WriteFile("PART.BBS", "@1F@in\r\n");
    kit::PushKeys("<Down><Alt+R>PART.BBS<Enter><F10>");  // the file dialog: a name typed
    EXPECT_TRUE(EditFile("C:\\MAIN.BBS"));
    // the file's lines went in front of the cursor line, in their own colour
    EXPECT_EQ(dir.ReadFile("MAIN.BBS"), "@07@one@1F@\r\n@1F@in@07@\r\n@07@two\r\n");
}

TEST_F(EditFileTest, ANewFileDeleteAndQuit) {
    kit::PushKeys("<Esc>");
    EXPECT_FALSE(EditFile("C:\\NEW.BBS"));  // nothing typed, nothing written
    EXPECT_FALSE(dir.Exists("NEW.BBS"));
    dir.WriteFile("OLD.BBS", "x\r\n");
    kit::PushKeys("<Alt+D>y");
    EXPECT_TRUE(EditFile("C:\\OLD.BBS"));
    EXPECT_FALSE(dir.Exists("OLD.BBS"));
    kit::PushKeys("abc<Esc>y");
    EXPECT_FALSE(EditFile("C:\\NEW.BBS"));
    EXPECT_FALSE(dir.Exists("NEW.BBS"));
}

// A file that another node holds open cannot be deleted: the sysop is told, and it stays.
TEST_F(EditFileTest, ADeleteThatFailsIsTold) {
    dir.WriteFile("HELD.BBS", "x\r\n");
    dos::Handle other = dos::kNoHandle;
    ASSERT_EQ(dos::Open("C:\\HELD.BBS", dos::kReadOnly | dos::kDenyNone, other), 0);
    Messages shown;
    kit::PushKeys("<Alt+D>y<Enter>");
    EditFile("C:\\HELD.BBS");
    dos::Close(other);
    EXPECT_EQ(std::count(shown.rows.begin(), shown.rows.end(), "Could not delete C:\\HELD.BBS"), 1);
    EXPECT_EQ(dir.ReadFile("HELD.BBS"), "x\r\n");
    EXPECT_EQ(keyboard().Pending(), 0u);
}

TEST_F(EditFileTest, AFailedSaveReturnsToTheEditor) {
    // a line too colourful to save: the message, then the editor again, where it is shortened
    std::string text;
    for (int i = 0; i < 60; ++i) text += tv::door::ColorCodeText(uint8_t(i + 1)) + "x";
    dir.WriteFile("BUSY.BBS", text + "\r\n");
    Messages shown;
    kit::PushKeys("<F10> <Home><^Q><^Y>ok<F10>");
    EXPECT_TRUE(EditFile("C:\\BUSY.BBS"));
    EXPECT_EQ(std::count(shown.rows.begin(), shown.rows.end(), "Line 1 has too many different colors - cannot save file"), 1);
    EXPECT_EQ(dir.ReadFile("BUSY.BBS"), "@0E@ok@07@\r\n");
}

TEST_F(EditFileTest, EveryCharacterOfTheAsciiTableComesBackFromTheSavedFile) {
    // typed between "a" and "b", saved and read again, each character of the table gives the
    // cells the editor showed (a tab would come back as blanks to the next stop)
    for (int ch = 0; ch < 256; ++ch) {
        SCOPED_TRACE(ch);
        TDrawEditor ed;
        ASSERT_EQ(ed.Init("C:\\ROUND.BBS"), kit::kErrNone);
        ed.Draw();
        std::string keys = "a<F7>";  // the table's columns are 17 rows tall
        if (ch / 17) keys += "<Right*" + std::to_string(ch / 17) + ">";
        if (ch % 17) keys += "<Down*" + std::to_string(ch % 17) + ">";
        ASSERT_TRUE(kit::PushKeys(keys + "<Enter>b"));
        while (keyboard().Pending() > 0) ed.Step();
        ExpectThreeCharactersBackFromTheSavedFile(ed);
    }
}

TEST_F(EditFileTest, EveryCharacterTypedAfterCtrlPComesBackFromTheSavedFile) {
    // ^P and a key between "a" and "b": what the editor showed is what a reload gives (a tab
    // came back as blanks to the next stop, moving the "b")
    for (int ch = 0; ch < 256; ++ch) {
        if (ch == 10 || ch == 13 || ch == 26) continue;  // these type nothing
        SCOPED_TRACE(ch);
        TDrawEditor ed;
        ASSERT_EQ(ed.Init("C:\\ROUND.BBS"), kit::kErrNone);
        ed.Draw();
        ASSERT_TRUE(kit::PushKeys("a<^P>"));
        keyboard().Push(uint16_t(ch == 9 ? 0x0F09 : ch));  // the Tab key, or a plain character
        ASSERT_TRUE(kit::PushKeys("b"));
        while (keyboard().Pending() > 0) ed.Step();
        ExpectThreeCharactersBackFromTheSavedFile(ed);
    }
}

TEST_F(EditFileTest, NamesWithWildcardsAreRefused) {
    Messages shown;
    for (const char* name : {"C:\\ALT*.BBS", "C:\\HELLO?.BBS"}) {
        kit::PushKeys(" ");
        EXPECT_FALSE(EditFile(name));
        EXPECT_EQ(shown.rows.back(), std::string(kWildcardText) + name);
    }
    TDrawDocument doc;
    AddLine(doc, {{"x", 7}});
    kit::PushKeys(" ");
    EXPECT_FALSE(SaveDocument(doc, "C:\\ALT*.BBS"));
    EXPECT_EQ(dir.ReadFile("ALT*.BBS"), "");
}

}  // namespace

namespace {

TEST_F(EditorTest, AltRAsksInTheProgramsFileDialog) {
    // the " Read file " dialog has the buttons of "Any other file": OK focused in 2Eh, Cancel 20h
    Open({"a"});
    int okAttr = -1, cancelAttr = -1;
    kit::DefaultHooks().keyReader = [&](uint16_t&) {
        for (int r = 1; r <= screen().Rows() && okAttr < 0; ++r) {
            const std::string row = screen().GetRow(r);
            if (size_t ok = row.find("   OK   "); ok != std::string::npos) okAttr = screen().At(r, int(ok) + 4).attr;
        }
        for (int r = 1; r <= screen().Rows() && cancelAttr < 0; ++r) {
            const std::string row = screen().GetRow(r);
            if (size_t c = row.find(" Cancel "); c != std::string::npos) cancelAttr = screen().At(r, int(c) + 2).attr;
        }
        return false;
    };
    Run("<Alt+R><Esc>");
    EXPECT_EQ(okAttr, 0x2E);
    EXPECT_EQ(cancelAttr, 0x20);
}

TEST_F(EditorTest, ThePaletteAndTheCodePicker) {
    tv::mkhome::TempHome home;  // SECLEVEL.DAT with the profiles NEW, NORMAL and SYSOP
    ASSERT_EQ(tv::mkhome::ReadHomeConfig(home.home(), board().Config), 0);  // its record sizes
    Open({""});
    Run("<F2><Right><Enter>a");  // 0Eh and one step right: 0Fh
    EXPECT_EQ(editorSettings().color, 0x0F);
    EXPECT_EQ(RunsOf(*ed->Doc().lines.At(0)), (Runs{{"a", 0x0F}}));
    Run("<F2><Down><Esc>");      // Esc keeps the colour
    EXPECT_EQ(editorSettings().color, 0x0F);

    Run("<F8>BBS<Enter>");
    EXPECT_EQ(Lines()[0], "a@BBS@");
    Run("<F8>IFSEC<Enter><Down><Enter>");  // " Profiles " from SECLEVEL.DAT
    EXPECT_EQ(Lines()[0], "a@BBS@@IFSEC=NORMAL@");
    EXPECT_EQ(ed->CursorCol(), 20);
}

TEST_F(EditorTest, ProfilesOfAMissingSecLevelFile) {
    tv::testing::TempDir empty;
    Messages shown;
    Open({""});
    Run("<F8>IFSEC<Enter> <Esc>");
    EXPECT_EQ(Lines(), std::vector<std::string>{""});
    // the message stands over the picker
    EXPECT_EQ(std::count_if(shown.rows.begin(), shown.rows.end(),
                            [](const std::string& r) { return r.find(" SECLEVEL.DAT does not exist. ") != std::string::npos; }),
              1);
}

}  // namespace
