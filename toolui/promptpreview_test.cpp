#include "toolui/promptpreview.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "common/config.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/script.h"
#include "toolui/ansiwrite.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

namespace {
// The preview row of the questionnaire editor: columns 4 to 79 of row 6.
constexpr int kLeft = 4, kRow = 6, kRight = 79;

struct Preview {
    Preview() {
        InitAnsi();
        ForgetPromptPreview();
        screen().Clear(0x1F);
    }
    ~Preview() { board().Config = BoardConfigRec{}; }
    static std::string Shown() { return screen().GetText(kRow, kLeft, kRight - kLeft + 1); }
    static uint8_t AttrAt(int col) { return screen().At(kRow, col).attr; }
};
}  // namespace

TEST(ColorCodeToAnsi, MapsBothDigitsToAnsiColours) {
    const struct { const char* code; const char* ansi; } cases[] = {
        {"@1F@", "\x1b[0;1;37;44m"},   {"@07@", "\x1b[0;0;37;40m"},   {"@0E@", "\x1b[0;1;33;40m"},
        {"@00@", "\x1b[0;0;30;40m"},   {"@4A@", "\x1b[0;1;32;41m"},   {"@9C@", "\x1b[0;1;31;5;44m"},
        {"@F0@", "\x1b[0;0;30;5;47m"}, {"@63@", "\x1b[0;0;36;43m"},   {"@1f@", ""},
        {"@G1@", ""},                  {"@1F", ""},                   {"@1FF@", ""},
        {"#1F@", ""},
    };
    for (auto c : cases) EXPECT_EQ(ColorCodeToAnsi(c.code), c.ansi) << c.code;
}

TEST(ExpandAtCode, CodesSamplesAndLoneAtSigns) {
    KitTest kit;
    board().Config.BbsName = "Lighthouse";
    setenv("TVNODEID", "3", 1);
    previewConference() = {"Main Board", "Robin Oper"};
    const struct { const char* text; size_t pos; const char* piece; size_t next; } cases[] = {
        {"@USER@ hi", 0, "Alder Doe", 6},
        {"x@1F@y", 1, "\x1b[0;1;37;44m", 5},
        {"@1f@", 0, "@1f@", 4},            // a lower-case digit is no colour here
        {"@PAUSE@.", 0, "@PAUSE@", 7},      // a code with no sample stands as it is
        {"@XYZ@", 0, "@XYZ@", 5},
        {"@user@", 0, "@user@", 6},         // names are matched as written
        {"@@USER@", 0, "@", 1},
        {"@X@USER@", 0, "@", 1},            // one character between: no code
        {"a@", 1, "@", 2},
        {"@BBS@", 0, "Lighthouse", 5},
        {"@TIME@", 0, "12:00:00 pm", 6},
        {"@LASTCALL@", 0, "03/01/24 12:00:00 pm", 10},
        {"@BELL@", 0, "\x07", 6},
        {"@CLS@", 0, "@CLS@", 5},
        {"@NODE@", 0, "3", 6},
        {"@CONF@", 0, "Main Board", 6},
        {"@CONFOP@", 0, "Robin Oper", 8},
    };
    for (auto c : cases) {
        size_t pos = c.pos;
        EXPECT_EQ(ExpandAtCode(c.text, pos), c.piece) << c.text;
        EXPECT_EQ(pos, c.next) << c.text;
    }
    EXPECT_EQ(PreviewCodeNames.size(), 63u);
    EXPECT_EQ(PreviewCodeNames[62], "@STATE@");
    EXPECT_EQ(PreviewSample(4), "");   // @PAUSE@
    EXPECT_EQ(PreviewSample(63), "");
    unsetenv("TVNODEID");
    previewConference() = {};
    board().Config = BoardConfigRec{};
}

TEST(RenderPromptPreview, ShowsSamplesInColourWithinTheRow) {
    KitTest kit;
    Preview p;
    RenderPromptPreview(kLeft, kRow, kRight, kRow, "@USER@, welcome");
    EXPECT_EQ(Preview::Shown().substr(0, 16), "Alder Doe, welco");
    EXPECT_EQ(Preview::AttrAt(kLeft), 0x0E);            // yellow on black by default
    EXPECT_EQ(Preview::AttrAt(kLeft + 20), 0x07);       // the cleared rest of the row
    EXPECT_EQ(screen().At(kRow, kRight).attr, 0x1F);    // the last column is never touched

    // colours do not count; the text stops before the last column
    std::string longer = "@1F@";
    for (int i = 0; i < 10; ++i) longer += "0123456789@0C@";
    RenderPromptPreview(kLeft, kRow, kRight, kRow, longer);
    std::string shown = Preview::Shown();
    EXPECT_EQ(shown.substr(0, 20), "01234567890123456789");
    EXPECT_EQ(shown.substr(70, 5), "01234");
    EXPECT_EQ(shown[75], ' ');
    EXPECT_EQ(Preview::AttrAt(kLeft), 0x1F);
    EXPECT_EQ(Preview::AttrAt(kLeft + 10), 0x0C);

    // unknown codes, codes without samples and lower-case colours stand as written; the leading
    // blanks stay (the default code comes first), the trailing ones go
    RenderPromptPreview(kLeft, kRow, kRight, kRow, "  @PAUSE@@XYZ@@1e@x   ");
    EXPECT_EQ(Preview::Shown().substr(0, 20), "  @PAUSE@@XYZ@@1e@x ");

    // an ANSI sequence being typed (the escape through the literal key): the unfinished part
    // shows nothing, and nothing of it reaches the next preview
    for (const char* typing : {"Hi \x1b[1;3", "Hi \x1b[1;33"}) {
        RenderPromptPreview(kLeft, kRow, kRight, kRow, typing);
        EXPECT_EQ(Preview::Shown().substr(0, 10), "Hi        ") << typing;
    }
    RenderPromptPreview(kLeft, kRow, kRight, kRow, "Hi \x1b[1;33mX");
    EXPECT_EQ(Preview::Shown().substr(0, 6), "Hi X  ");
}

TEST(RenderPromptPreview, DrawsOnlyWhenTheTextChanges) {
    KitTest kit;
    Preview p;
    RenderPromptPreview(kLeft, kRow, kRight, kRow, "Hello");
    FastWrite("xxxxx", kRow, kLeft, 0x1F);
    RenderPromptPreview(kLeft, kRow, kRight, kRow, "Hello");
    EXPECT_EQ(Preview::Shown().substr(0, 5), "xxxxx");
    ForgetPromptPreview();
    RenderPromptPreview(kLeft, kRow, kRight, kRow, "Hello");
    EXPECT_EQ(Preview::Shown().substr(0, 5), "Hello");
    // the clip window and the cursor are as they were
    EXPECT_EQ(crt().X1(), 1);
    EXPECT_EQ(crt().Y2(), 25);
}

TEST(ShowPromptSample, WritesWholeLinesInTheClipWindow) {
    KitTest kit;
    Preview p;
    board().Config.SysopName = "Pat Sysop";
    crt().Set(1, 3, 80, 10);
    crt().ClrScr();
    std::string longText(100, 'z');
    ShowPromptSample("Your sysop is @SYSOP@@07@.");
    ShowPromptSample(longText);
    EXPECT_EQ(screen().GetText(3, 1, 24), "Your sysop is Pat Sysop.");
    EXPECT_EQ(screen().At(3, 1).attr, 0x0E);
    EXPECT_EQ(screen().At(3, 24).attr, 0x07);
    // no limit, and no wrap: the last column takes the rest
    EXPECT_EQ(screen().GetText(4, 1, 80), std::string(80, 'z'));
    EXPECT_EQ(screen().GetText(5, 1, 80), std::string(80, ' '));
    EXPECT_EQ(crt().WhereY(), 3);
    EXPECT_EQ(crt().WhereX(), 1);
    crt().Whole();
}
