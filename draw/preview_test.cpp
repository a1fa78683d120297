#include "draw/preview.h"

#include <gtest/gtest.h>

#include "common/config.h"
#include "door/displaycodes.h"
#include "door/session.h"
#include "draw/context.h"
#include "draw/drawtest.h"
#include "platform/clock.h"
#include "platform/kit/script.h"
#include "platform/speaker.h"

using namespace tv;
using namespace tv::draw;
using namespace tv::draw::test;
using door::DisplayCode;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedConfig = board().Config;
        BoardConfigRec& c = board().Config;
        c = BoardConfigRec{};
        c.BbsName = "The Sample Board";
        c.SysopName = "Sam Sysop";
        c.SystemId = "SAMPLE";
        c.ModemName = "Sample Modem";
        c.NodeNumber = 3;
        c.DateMask = "mm/dd/yy";
        c.TimeMask = "hh:mm";
        std::fill(std::begin(c.ExtProtocolKeys), std::end(c.ExtProtocolKeys), ' ');
        drawContext().conference = ConfDescRec{};
        drawContext().conference.Name = "Programming";
        drawContext().master = NodeInfoMasterRec{};
        drawContext().master.TotalCalls = 1001;
        drawContext().master.TotalMessages = 77;
        TypicalSampleData();
        ASSERT_TRUE(MakePreviewScreen());
    }
    void TearDown() override { board().Config = savedConfig; }
    std::string Value(DisplayCode c) { return SampleCodeValue(int(c), 0); }

    kit::KitTest kit;  // 1 March 2024, 12:00
    door::DoorSession session;
    door::ScopedSession use{session};
    BoardConfigRec savedConfig;
};

TEST_F(PreviewTest, TypicalAndExpandedSampleValues) {
    const struct { DisplayCode code; const char* typical; const char* expanded; } cases[] = {
        {DisplayCode::USER, "TEST USER", "<<<<<<<<USER-NAME>>>>>>>>"},
        {DisplayCode::FIRST, "Test", "<<<<<<<<USER-NAME>>>>>>>>"},  // no blank: the whole name, unchanged
        {DisplayCode::LAST, "User", "<<<<<<<<USER-NAME>>>>>>>>"},
        {DisplayCode::ACCBAL, "$  123.45", "$21,474,836.47"},
        {DisplayCode::NETBAL, "$  543.21", "$21,474,836.47"},
        {DisplayCode::CALLS, "123", "32767"},
        {DisplayCode::UPK, "4321", "2147483647"},
        {DisplayCode::KBLEFT, "9944", "-2147473648"},
        {DisplayCode::CPU, "80386", "<<<<<<CPU>>>>>>"},
        {DisplayCode::STATE, "OR", "ST"},
        {DisplayCode::PREVON, "TEST USER from Here", "<<<<<<<USER NAME>>>>>>> from <<<<<<<<FROM>>>>>>>>>"},
        {DisplayCode::PROTOCOL, "Zmodem", "All"},  // external protocol 1 has no key letter
        {DisplayCode::BDATE, "04/07/91", "04/07/91"},  // day 33333
        {DisplayCode::LASTON, "09/21/91 03:25", "09/21/91 03:25"},
        {DisplayCode::LASTCALL, "02/29/24 12:00", "02/29/24 12:00"},  // yesterday at this time
        {DisplayCode::DATE, "03/01/24", "03/01/24"},
        {DisplayCode::TIME, "12:00", "12:00"},
        {DisplayCode::EXPDAYS, "54185", "54185"},  // an expiry long past, as an unsigned word
        {DisplayCode::BBS, "The Sample Board", "The Sample Board"},
        {DisplayCode::MODEM, "Sample Modem", "Sample Modem"},
        {DisplayCode::NODE, "3", "3"},
        {DisplayCode::CONF, "Programming", "Programming"},
        {DisplayCode::CONFOP, "REAL NAME", "REAL NAME"},
        {DisplayCode::TCALLS, "1001", "1001"},
        {DisplayCode::TMSG, "77", "77"},
        {DisplayCode::VER, "4.00", "4.00"},
        {DisplayCode::LEFT, "29", "29"},
        {DisplayCode::TIMEON, "69", "69"},
        {DisplayCode::XX, "@0E@", "@0E@"},
        {DisplayCode::CONNECT, "CONNECT 28800/ARQ", "CONNECT 28800/ARQ"},
        {DisplayCode::USERID, "0", "0"},
        {DisplayCode::MEMO3, "", ""},
        {DisplayCode::SUB4, "", ""},
    };
    for (auto c : cases) EXPECT_EQ(Value(c.code), c.typical) << door::DisplayCodeName(int(c.code));
    ExpandedSampleData();
    for (auto c : cases) EXPECT_EQ(Value(c.code), c.expanded) << door::DisplayCodeName(int(c.code));

    // with a key letter the first external protocol shows its (now marked) name
    board().Config.ExtProtocolKeys[0] = 'Z';
    EXPECT_EQ(Value(DisplayCode::PROTOCOL), "<<PROTOCOL>>");
    // a conference of aliases
    drawContext().conference.Flags = kConfAliases;
    EXPECT_EQ(Value(DisplayCode::CONFOP), "ALIAS NAME");
    // a one-word name is both names, unchanged
    sampleData().user = "SYSOP";
    EXPECT_EQ(Value(DisplayCode::FIRST), "SYSOP");
    EXPECT_EQ(Value(DisplayCode::LAST), "SYSOP");
    EXPECT_EQ(BalanceText(-250), "$   -2.50");
    // a picture that pads with blanks is trimmed
    board().Config.DateMask = "MM/DD/YY";
    EXPECT_EQ(Value(DisplayCode::BDATE), "4/ 7/91");
    EXPECT_EQ(BalanceText(100000000), "$1,000,000.00");
}

// Runs a preview with keys, recording what the screen showed at every key it waited for.
struct Shown {
    std::vector<std::vector<std::string>> screens;
    std::vector<uint8_t> corner;  // the attribute of the bottom row's first cell
    std::vector<uint8_t> home;    // and of the top row's
    Shown() {
        kit::DefaultHooks().keyReader = [this](uint16_t&) {
            std::vector<std::string> rows;
            for (int r = 1; r <= screen().Rows(); ++r) rows.push_back(kit::KitTest::Row(r));
            screens.push_back(rows);
            corner.push_back(screen().At(screen().Rows(), 1).attr);
            home.push_back(screen().At(1, 1).attr);
            return false;
        };
    }
};

TEST_F(PreviewTest, AScreenfulThenThePause) {
    TDrawDocument doc;
    for (int i = 1; i <= 24; ++i) AddLine(doc, {{"line " + std::to_string(i), 0x07}});
    {
        Shown shown;
        kit::PushKeys(" ");
        ShowPreview(doc);  // 24 lines fit: no pause, only the last prompt
        ASSERT_EQ(shown.screens.size(), 1u);
        EXPECT_EQ(shown.screens[0][23].substr(0, 7), "line 24");
        EXPECT_EQ(shown.screens[0][24], std::string(23, ' ') + "Press any key to return to editor" + std::string(24, ' '));
    }
    AddLine(doc, {{"line 25", 0x07}});
    for (int i = 26; i <= 60; ++i) AddLine(doc, {{"line " + std::to_string(i), 0x07}});
    {
        Shown shown;
        kit::PushKeys("xCC ");  // x is no answer; C goes on to the next page
        ShowPreview(doc);
        ASSERT_EQ(shown.screens.size(), 4u);
        // after 24 lines, on the 25th row
        EXPECT_EQ(shown.screens[0][23].substr(0, 7), "line 24");
        EXPECT_EQ(shown.screens[0][24].substr(0, 45), "-Pause- [C]ontinue, [N]onstop, [S]top? [C]   ");
        EXPECT_EQ(shown.corner[0], 0x0C);  // "-Pause-" in light red
        EXPECT_EQ(shown.screens[1][24].substr(0, 7), "-Pause-");  // still there after the x
        // the next page: 24 more lines, the pause again
        EXPECT_EQ(shown.screens[2][23].substr(0, 7), "line 48");
        EXPECT_EQ(shown.screens[2][24].substr(0, 7), "-Pause-");
        EXPECT_EQ(shown.screens[3][23].substr(0, 7), "line 60");
    }
    {
        Shown shown;
        kit::PushKeys("N ");  // Nonstop: the rest without pausing
        ShowPreview(doc);
        ASSERT_EQ(shown.screens.size(), 2u);
        EXPECT_EQ(shown.screens[1][23].substr(0, 7), "line 60");
        EXPECT_EQ(shown.screens[1][24].substr(23, 33), "Press any key to return to editor");
    }
    {
        Shown shown;
        kit::PushKeys("s ");  // Stop: the preview ends at once, the bottom row still asks
        ShowPreview(doc);
        ASSERT_EQ(shown.screens.size(), 2u);
        EXPECT_EQ(shown.screens[1][23].substr(0, 7), "line 24");
        EXPECT_EQ(shown.screens[1][24].substr(23, 33), "Press any key to return to editor");
    }
}

TEST_F(PreviewTest, CodesThatAct) {
    speaker() = SpeakerLog{};
    TDrawDocument doc;
    AddLine(doc, {{"@USER@ on @BBS@@BELL@", 0x0E}});
    AddLine(doc, {{"@PAUSE@after", 0x07}});
    for (int i = 0; i < 30; ++i) AddLine(doc, {{"more", 0x07}});
    AddLine(doc, {{"@CLS@top", 0x07}});
    AddLine(doc, {{"@NOPAUSE@", 0x07}});
    for (int i = 0; i < 30; ++i) AddLine(doc, {{"rest", 0x07}});
    AddLine(doc, {{"@ENTER@", 0x07}});
    Shown shown;
    kit::PushKeys("CCab<Enter> ");
    ShowPreview(doc);
    EXPECT_EQ(speaker().tones, 1);
    ASSERT_EQ(shown.screens.size(), 6u);
    // @PAUSE@ at once on the second line, where the cursor stands
    EXPECT_EQ(shown.screens[0][0].substr(0, 22), "TEST USER on The Sampl");
    EXPECT_EQ(shown.screens[0][1].substr(0, 7), "-Pause-");
    EXPECT_EQ(shown.home[0], 0x0E);  // the line's colour, through its colour code
    // the page counted from there: the pause after 24 lines
    EXPECT_EQ(shown.screens[1][24].substr(0, 7), "-Pause-");
    // @CLS@ started a new page at the top; @NOPAUSE@ let the rest run to @ENTER@'s prompt
    EXPECT_EQ(shown.screens[2][24].substr(0, 33), "Press [ENTER] to Continue        ");
    EXPECT_EQ(shown.screens[4][24].substr(0, 28), "Press [ENTER] to Continue ab");
    EXPECT_EQ(shown.screens[5][24].substr(23, 33), "Press any key to return to editor");
}

TEST_F(PreviewTest, TheSampleDataMenu) {
    kit::PushKeys("<Enter><^Y>40<Enter>");
    SampleDataMenu();
    EXPECT_EQ(sampleData().pageLength, 40);
    kit::PushKeys("<Down><Enter><^Y>2400<Enter>");
    SampleDataMenu();
    EXPECT_EQ(sampleData().baud, 2400);
    EXPECT_EQ(SampleCodeValue(int(DisplayCode::BAUD), 0), "2400");
    kit::PushKeys("<Down*3><Enter>");
    SampleDataMenu();
    EXPECT_EQ(sampleData().user, "<<<<<<<<USER-NAME>>>>>>>>");
    kit::PushKeys("<Down*2><Enter>");
    SampleDataMenu();
    EXPECT_EQ(sampleData().user, "TEST USER");
    kit::PushKeys("<Esc>");
    SampleDataMenu();
    EXPECT_EQ(sampleData().user, "TEST USER");
}

}  // namespace
