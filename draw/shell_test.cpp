/*
 * Checks the shell against a scripted keyboard and an emulated screen: the status line, the idle
 * clock, both pickers and the help failures. Keys are pushed before the call that consumes them,
 * because the pickers, help window and messages run their own input loops and return only when
 * done. Results are then read from the draw context, the bottom row and the recorded screens.
 */
#include "draw/shell.h"

#include <gtest/gtest.h>

#include "common/config.h"
#include "draw/context.h"
#include "draw/drawtest.h"
#include "platform/dosfs.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/picklist.h"
#include "platform/kit/script.h"
#include "tools/mkhome/mkhome.h"

using namespace tv;
using namespace tv::draw;
using namespace tv::draw::test;

namespace {

// The clock is fixed, so whole rows can be compared as text.
class ShellTest : public ::testing::Test {
protected:
    kit::KitTest kit;  // 12:00:00
    DrawHome drawHome;
};

TEST_F(ShellTest, TheStatusLine) {
    SelectConference(1);
    EXPECT_EQ(drawContext().conference.Name.str(), "Programming");
    const std::string row = kit::KitTest::Row(25);
    EXPECT_EQ(row.substr(0, 11), " 12:00:00 \xB3");
    const std::string text = "Conference: 1 - Programming    Language: DEFAULT";
    // Strings count from 0 and screen columns from 1, so the 12 here is column 13, where the text
    // area begins.
    EXPECT_EQ(row.substr(12 + (68 - text.size()) / 2, text.size()), text);
    EXPECT_EQ(screen().At(25, 2).attr, 0x1E);
    EXPECT_EQ(screen().At(25, 11).attr, 0x1A);
    EXPECT_EQ(screen().At(25, 40).attr, 0x1F);
    // a conference the file does not hold stays empty
    SelectConference(40);
    EXPECT_EQ(drawContext().confText, "40 - ");
}

TEST_F(ShellTest, TheClockKeepsOffABottomRowThatShowsSomethingElse) {
    DrawStatusLine();
    // a message of the kit's entry screens over the status line, as "Value must be between ..."
    kit::FastFill(80, ' ', 25, 1, 0x4F);
    // The message puts a "t" in column 11, where the bar stood, so the idle hook must leave the
    // row alone.
    kit::FastWrite(" Value must be between 300 and 115200", 25, 1, 0x4F);
    const std::string message = kit::KitTest::Row(25);
    DrawIdle();
    EXPECT_EQ(kit::KitTest::Row(25), message);
    DrawStatusLine();
    // Wipes only columns 2 to 9. The bar survives, so the idle hook takes the row for the status
    // line and writes the time again.
    kit::FastWrite("        ", 25, 2, 0x1E);
    DrawIdle();
    EXPECT_EQ(kit::KitTest::Row(25).substr(0, 11), " 12:00:00 \xB3");
}

TEST_F(ShellTest, TheConferencePickerOpensOnTheCurrentConference) {
    SelectConference(3);
    Screens s;
    // Conference 3 is item 4; two steps up give item 2, which is conference 1.
    kit::PushKeys("<Up><Up><Enter>");
    EXPECT_TRUE(PickConference());
    EXPECT_EQ(drawContext().confNumber, 1);
    // item n is conference n - 1; the highlight started on conference 3, two rows below 1
    EXPECT_EQ(s.Row(0, 7).substr(22, 20), "     0 - Main Board ");
    EXPECT_EQ(s.Row(0, 9).substr(22, 12), "     2 -    ");
    kit::PushKeys("<Esc>");
    EXPECT_FALSE(PickConference());
    EXPECT_EQ(drawContext().confNumber, 1);
}

TEST_F(ShellTest, TheConferencePickerOpensOnABoardOfEveryConferenceNumber) {
    // More conferences than the list can hold: the last item is kMaxPickItems, which stands for
    // the conference one below that number.
    board().Config.NumConferences = 65535;
    Screens s;
    kit::PushKeys("<End><Enter>");
    EXPECT_TRUE(PickConference());
    EXPECT_EQ(drawContext().confNumber, int(kit::kMaxPickItems) - 1);
}

TEST_F(ShellTest, TheLanguagePicker) {
    Screens s;
    kit::PushKeys("<Down><Enter>");
    EXPECT_TRUE(PickLanguage());
    EXPECT_EQ(drawContext().language, 2);
    EXPECT_EQ(drawContext().languageDir, "SPANISH");
    EXPECT_NE(kit::KitTest::Row(25).find("Language: SPANISH"), std::string::npos);
    // The first language has a blank name, padded to 8 columns, so only its description shows.
    EXPECT_EQ(s.Row(0, 10).substr(8, 30), "          - English (default) ");
    EXPECT_EQ(s.Row(0, 11).substr(8, 20), "  SPANISH - Espanol ");
    kit::PushKeys("<Up><Enter>");  // the first language is the default: no subdirectory
    EXPECT_TRUE(PickLanguage());
    EXPECT_EQ(drawContext().languageDir, "");
    EXPECT_NE(kit::KitTest::Row(25).find("Language: DEFAULT"), std::string::npos);
    dos::Delete("LANGDESC.DAT");
    EXPECT_FALSE(PickLanguage());  // nothing shown, no key read
}

TEST_F(ShellTest, HelpTopicsAndTheirFailures) {
    Screens s;
    kit::PushKeys("<Esc>");
    ShowHelp(kHelpConference);
    EXPECT_TRUE(s.Showed(" Select Conference "));
    EXPECT_TRUE(s.Showed(" PgUp/PgDn "));
    Messages shown;
    // The message waits for a key, so one has to be queued before ShowHelp is called.
    kit::PushKeys(" ");
    ShowHelp(0);
    EXPECT_EQ(shown.rows.back(), "Sorry, no help available");
    dos::Delete("TVDRAW.HLP");
    kit::PushKeys(" ");
    ShowHelp(kHelpMainMenu);
    EXPECT_EQ(shown.rows.back(), "TVDRAW.HLP file not found");
}

}  // namespace
