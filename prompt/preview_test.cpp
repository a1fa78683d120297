#include "prompt/preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/displaycodes.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/script.h"
#include "tools/testing/terminal_emulator.h"

namespace tv::prompt {
namespace {

TEST(PreviewCodes, ParseAtCode) {
    const struct {
        const char* text;
        size_t pos;
        bool found;
        int kind;
        uint8_t attr;
        size_t next;
    } cases[] = {
        {"@1E@Hello", 0, true, kColorCodeKind, 0x1E, 4},
        {"x@F0@", 1, true, kColorCodeKind, 0xF0, 5},
        {"@1e@", 0, false, 0, 0, 0},         // lower-case digit
        {"@1G@", 0, false, 0, 0, 0},
        {"@USER@ has", 0, true, int(door::DisplayCode::USER), 0, 6},
        {"@CALLID@", 0, true, int(door::DisplayCode::CALLID), 0, 8},
        {"@user@", 0, false, 0, 0, 0},       // names are case-sensitive
        {"@YNDEF@", 0, false, 0, 0, 0},      // only the door knows it
        {"@NODE001@", 0, false, 0, 0, 0},
        {"@@", 0, false, 0, 0, 0},
        {"@USER", 0, false, 0, 0, 0},        // no closing at-sign
        {"a@USER@", 0, false, 0, 0, 0},      // not at an at-sign
    };
    for (auto& c : cases) {
        AtCode a = ParseAtCode(c.text, c.pos);
        EXPECT_EQ(a.found, c.found) << c.text;
        if (!c.found) continue;
        EXPECT_EQ(a.kind, c.kind) << c.text;
        EXPECT_EQ(a.attr, c.attr) << c.text;
        EXPECT_EQ(a.next, c.next) << c.text;
    }
}

TEST(PreviewCodes, SampleValues) {
    FakeClock clock;  // 1 March 2024, 12:00
    ScopedClock scoped(clock);
    const struct {
        const char* code;
        const char* sample;
    } cases[] = {
        {"ACCBAL", "0"},      {"BELL", ""},           {"CALLS", "12345"},       {"CLS", ""},
        {"CPU", "IBM PC"},    {"DATE", "03/01/24"},   {"EXPDAYS", "99"},        {"FIRST", "Pat"},
        {"LASTCALL", "03/01/24 12:00:00 pm"},         {"MAXDK", "4096"},        {"MAXDL", "999"},
        {"NODE", "10"},       {"PAUSE", ""},          {"PHONE", "555-0199"},    {"SYSOP", "Sysop Sample"},
        {"TCALLS", "2893"},   {"TIME", "12:00:00 pm"}, {"VER", "4.00"},         {"ZIP", "99999"},
        {"SUB1", "@SUB1@"},   {"SUB10", "@SUB10@"},   {"ID", "SAMPLE"},         {"CONNECT", "CONNECT 28800/ARQ"},
        {"INCHAT", "4"},      {"NOCODE", ""},         {"MEMO3", "Memo3"},       {"CALLID", "NMBR = 555-0100"},
    };
    for (auto& c : cases) EXPECT_EQ(PreviewSampleValue(door::FindDisplayCode(c.code, false)), c.sample) << c.code;
    int withText = 0;
    for (int code = 0; code < door::kDisplayCodeCount; ++code) withText += !PreviewSampleValue(code).empty();
    EXPECT_EQ(withText, 86 - 11);  // BELL, CLS, ENTER, LOGOFF, NOCODE, NOPAUSE, NOPREV, NOSTOP, PAUSE, STOP, XX
}

// A run of characters shown in one colour.
struct Shown {
    std::string text;
    uint8_t attr;
};

// The preview's output as a real terminal emulator shows it.
TEST(PreviewOutput, AsATerminalShowsIt) {
    const std::string many(100, 'x');
    const struct {
        std::string prompt;
        std::vector<Shown> shown;
    } cases[] = {
        {"@1E@Hello", {{"Hello", 0x1E}}},
        {"@1e@Hello", {{"@1e@Hello", 0x0E}}},
        {"Plain", {{"Plain", 0x0E}}},
        {"@USER@ has @LEFT@ minutes", {{"Pat Sample has 999 minutes", 0x0E}}},
        {"@NODE001@ and @NODE1@", {{"Waiting for Call and @NODE1@", 0x0E}}},
        {"@NODE1@ @USER@", {{"@NODE1@ Pat Sample", 0x0E}}},  // the next code keeps its at-sign
        {"50@ off, a@b@USER@", {{"50@ off, a@bPat Sample", 0x0E}}},  // a failed code swallows nothing
        {"@XYZ@ @PAUSE@.", {{"@XYZ@ .", 0x0E}}},
        {"@1F@A@17@B@9C@C@0E@D", {{"A", 0x1F}, {"B", 0x17}, {"C", 0x9C}, {"D", 0x0E}}},
        {"@00@hidden@07@grey", {{"hidden", 0x00}, {"grey", 0x07}}},
        {"@0C@" + many, {{std::string(76, 'x'), 0x0C}}},         // cut to the row
        {many.substr(0, 75) + "@1F@yz", {{many.substr(0, 75), 0x0E}, {"y", 0x1F}}},
    };
    for (auto& c : cases) {
        PromptPreview p;
        testing::TerminalEmulator vt;
        vt.Feed("\x1b[2J");
        vt.Feed(p.Output(c.prompt));
        int col = 0;
        for (const Shown& r : c.shown)
            for (char ch : r.text) {
                EXPECT_EQ(vt.Char(0, col), uint32_t(uint8_t(ch))) << c.prompt << " column " << col;
                EXPECT_EQ(vt.PcAttribute(0, col), r.attr) << c.prompt << " column " << col;
                ++col;
            }
        EXPECT_EQ(vt.Row(0).find_last_not_of(' ') + 1, size_t(col)) << c.prompt;  // nothing more
    }
}

TEST(PreviewOutput, DefaultColourAndTheLongestOutput) {
    PromptPreview p;
    p.defaultColor = 0x1F;
    testing::TerminalEmulator vt;
    vt.Feed(p.Output("Blue"));
    EXPECT_EQ(vt.PcAttribute(0, 0), 0x1F);

    // Colour changes beyond 255 characters of output: the last one, cut in the middle, is dropped
    // whole, so no half sequence is left for the emulator.
    p.defaultColor = 0x0E;
    std::string text;
    for (int i = 0; i < 30; ++i) text += "@1E@x@0E@x";
    std::string out = p.Output(text);
    const std::string head = "\x1b[0m\x1b[1;1H\x1b[1;33m";
    ASSERT_EQ(out.substr(0, head.size()), head);
    std::string body = out.substr(head.size());
    EXPECT_EQ(body.size(), 21u * 12);
    EXPECT_EQ(body.back(), 'x');

    bool bell = false;
    EXPECT_EQ(p.Output("@BELL@Ring", &bell), head + "Ring");
    EXPECT_TRUE(bell);
    p.Output("Ring", &bell);
    EXPECT_FALSE(bell);
}

TEST(PreviewRender, DrawsTheRowAndPutsEverythingBack) {
    kit::KitTest kit;
    kit::crt().Set(10, 5, 40, 8);
    kit::crt().TextAttr = 0x4F;
    screen().GotoXY(12, 6);
    screen().PutText(21, 1, std::string(80, '#'), 0x07);

    PromptPreview& p = preview();
    p.Forget();
    p.defaultColor = 14;
    p.LineChanged("@1F@Hi there~~   ");  // trailing blanks go, the tildes become blanks
    EXPECT_EQ(kit::KitTest::Row(21), "#" + std::string("Hi there") + std::string(70, ' ') + "#");
    EXPECT_EQ(screen().At(21, 2).attr, 0x1F);
    EXPECT_EQ(screen().At(21, 10).attr, 0x1F);  // the blanks the tildes stood for
    EXPECT_EQ(screen().At(21, 11).attr, 0x1F);
    EXPECT_EQ(screen().At(21, 12).attr, 0x00);
    EXPECT_EQ(kit::crt().X1(), 10);
    EXPECT_EQ(kit::crt().Y2(), 8);
    EXPECT_EQ(kit::crt().TextAttr, 0x4F);
    EXPECT_EQ(screen().WhereX(), 12);
    EXPECT_EQ(screen().WhereY(), 6);

    // The same line again draws nothing; a caret pair is previewed as it stands.
    screen().PutText(21, 2, "**", 0x07);
    p.LineChanged("@1F@Hi there~~   ");
    EXPECT_EQ(screen().GetText(21, 2, 2), "**");
    p.LineChanged("^[[2J @CLS@cleared");
    EXPECT_EQ(kit::KitTest::Row(21), "#cleared" + std::string(71, ' ') + "#");

    screen().ClearTones();
    p.LineChanged("@BELL@");
    EXPECT_EQ(screen().Tones().size(), 1u);
}

// Colour changes beyond the 255 characters of output, cut wherever they fall (a lone ESC among
// them): the emulator is left outside any sequence, so the next preview shows only its own text.
TEST(PreviewRender, AnOutputCutInASequenceLeavesTheEmulatorOutOfIt) {
    kit::KitTest kit;
    PromptPreview& p = preview();
    p.defaultColor = 14;
    for (int k = 0; k < 24; ++k) {
        std::string text(size_t(k), 'a');
        for (int i = 0; i < 14; ++i) text += "@9E@@07@";
        p.Forget();
        p.LineChanged(text);
        p.LineChanged("Hi");
        EXPECT_EQ(kit::KitTest::Row(21).substr(1, 10), "Hi        ") << k << " letters in front";
        EXPECT_EQ(screen().At(21, 2).attr, 0x0E) << k << " letters in front";
    }
}

TEST(PreviewColours, ColourAtAPositionAndTheFirstColour) {
    const std::string text = "@1E@word @0C@second";
    EXPECT_EQ(ColorAt(text, 0, 14), 14);
    EXPECT_EQ(ColorAt(text, 3, 14), 14);
    EXPECT_EQ(ColorAt(text, 4, 14), 0x1E);
    EXPECT_EQ(ColorAt(text, 12, 14), 0x1E);
    EXPECT_EQ(ColorAt(text, 13, 14), 0x0C);
    EXPECT_EQ(ColorAt(text, 100, 14), 0x0C);
    EXPECT_EQ(ColorAt("@1e@@USER@", 10, 7), 7);
    EXPECT_EQ(FirstColor(text, 14), 0x1E);
    EXPECT_EQ(FirstColor("@USER@@4F@", 14), 0x4F);
    EXPECT_EQ(FirstColor("no colour", 14), 14);
}

}  // namespace
}  // namespace tv::prompt
