/*
 * Drives the code picker, its number prompt and the language item text on a simulated screen and
 * keyboard. Keys and clicks are queued first, then a modal loop consumes them, so a test must
 * queue enough input to end the loop it starts. What shows during a loop is read from a keyReader
 * hook, as the test itself does not continue until the loop returns.
 */
#include "toolui/codepicker.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/kit/script.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

namespace {
// The frame covers columns 13 to 67 and rows 3 to 23; unscrolled, list row n is on screen row 3 +
// n.
constexpr int kX = 13, kY = 3, kHeight = 20;

// The title overwrites the middle of a rule as wide as the list inside its frame: " System
// variables " has 18 characters, so it starts at (53 - 18) / 2 = 17 and leaves 18 rule characters
// after it. Titles must not exceed 53 characters, as the unsigned subtraction would wrap.
std::string Heading(const std::string& title) {
    std::string line(53, '\xC4');
    line.replace((53 - title.size()) / 2, title.size(), title);
    return line;
}

// Runs a picker on `keys` from row `start`; the code it gives, "<none>" when it was left.
std::string RunPicker(CodeTable table, bool screenControl, uint32_t start, std::string_view keys) {
    TCodePicker p(table);
    EXPECT_EQ(p.Init(kX, kY, kHeight, " @ Codes ", DefaultColors(), screenControl), kErrNone);
    p.SetChoice(start);
    PushKeys(keys);
    std::string code = p.Process() == ccSelect ? p.GetCode(p.Choice()) : "<none>";
    p.Done();
    return code;
}

// Supplies a fixed profile, so that GetCode can build a full IFSEC code; the base class gives
// none.
class ProfilePicker : public TCodePicker {
public:
    using TCodePicker::TCodePicker;
    bool PickSecurity(std::string& name) override {
        name = "SYSOP";
        return true;
    }
};
}  // namespace

// Rows are checked by number, so adding or removing a code shifts the expected numbers below it.
TEST(CodePicker, RowsOfBothTables) {
    KitTest kit;
    const struct { CodeTable table; bool screenControl; uint32_t row; const char* text; } cases[] = {
        {CodeTable::Prompt, true, 2, "BBS          Name of BBS"},
        {CodeTable::Prompt, true, 10, "NODE###      Node ID status"},
        {CodeTable::Prompt, true, 12, "SUB##        Substitution variables"},
        {CodeTable::Prompt, true, 64, "ZIP          Zip code"},
        {CodeTable::Prompt, true, 67, "CALLID       Displays the caller-id modem result"},
        {CodeTable::Prompt, true, 78, "IFSEC        Display text if security profile matches"},
        {CodeTable::Prompt, true, 85, "STOP         Turns on user's ability to abort file"},
        {CodeTable::SurvEdit, false, 49, "MEMO2        Comment 2"},
        {CodeTable::SurvEdit, false, 50, "MSGSLEFT     Total number of messages posted"},
        {CodeTable::SurvEdit, false, 63, "BAUD         Current baud rate"},
        {CodeTable::SurvEdit, false, 74, "IFSEC        Display text if security profile matches"},
        {CodeTable::SurvEdit, true, 81, "STOP         Turns on user's ability to abort file"},
    };
    for (auto c : cases) {
        TCodePicker p(c.table);
        ASSERT_EQ(p.Init(kX, kY, kHeight, "", DefaultColors(), c.screenControl), kErrNone);
        EXPECT_EQ(p.ItemString(c.row), c.text) << c.row;
    }
    // The questionnaire table lacks three user variables, which moves the third heading from 65 to
    // 62, and CALLID as well, which moves the fourth from 72 to 68 and the count from 85 to 81.
    const struct { CodeTable table; bool screenControl; uint32_t count; std::vector<uint32_t> headings; } lists[] = {
        {CodeTable::Prompt, true, 85, {1, 21, 65, 72}},
        {CodeTable::Prompt, false, 74, {1, 21, 65, 72}},
        {CodeTable::SurvEdit, true, 81, {1, 21, 62, 68}},
        {CodeTable::SurvEdit, false, 74, {1, 21, 62, 68}},
    };
    // In the order of the heading rows, since a row's position in `headings` picks its title.
    const char* titles[] = {" System variables ", " User variables ", " Connection variables ", " Screen control codes "};
    for (const auto& l : lists) {
        TCodePicker p(l.table);
        ASSERT_EQ(p.Init(kX, kY, kHeight, "", DefaultColors(), l.screenControl), kErrNone);
        EXPECT_EQ(p.ItemCount(), l.count);
        for (uint32_t row = 1; row <= l.count; ++row) {
            auto at = std::find(l.headings.begin(), l.headings.end(), row);
            EXPECT_EQ(p.ItemSelectable(row), at == l.headings.end()) << row;
            if (at != l.headings.end()) {
                EXPECT_EQ(p.ItemString(row), Heading(titles[at - l.headings.begin()]));
            }
        }
    }
    // the last rows without the screen-control flag
    TCodePicker prompts(CodeTable::Prompt), surv(CodeTable::SurvEdit);
    ASSERT_EQ(prompts.Init(kX, kY, kHeight, "", DefaultColors(), false), kErrNone);
    ASSERT_EQ(surv.Init(kX, kY, kHeight, "", DefaultColors(), false), kErrNone);
    // Both lists stop at row 74, but the last heading is row 72 in one and 68 in the other, which
    // leaves room for two codes and for six.
    EXPECT_EQ(prompts.GetCode(74), "@CLS@");
    EXPECT_EQ(surv.GetCode(73), "@ENTER@");
}

TEST(CodePicker, CodesOfTheRows) {
    KitTest kit;
    TCodePicker p;
    ASSERT_EQ(p.Init(kX, kY, kHeight, "", DefaultColors(), true), kErrNone);
    // Row 86 is one past the 85 rows of this table and must give an empty code.
    const struct { uint32_t row; const char* code; } cases[] = {
        {2, "@BBS@"}, {9, "@NODE@"}, {20, "@XX@"}, {62, "@USER@"}, {80, "@PAUSE@"},
        {1, ""}, {21, ""}, {78, ""},  // headings; IFSEC without a profile list
        {10, ""}, {12, ""},           // no number asked for yet
        {86, ""},
    };
    for (auto c : cases) EXPECT_EQ(p.GetCode(c.row), c.code) << c.row;
    ProfilePicker withProfiles(CodeTable::SurvEdit);
    ASSERT_EQ(withProfiles.Init(kX, kY, kHeight, "", DefaultColors(), false), kErrNone);
    EXPECT_EQ(withProfiles.GetCode(74), "@IFSEC=SYSOP@");
}

TEST(CodePicker, ChoosingMovesPastHeadings) {
    KitTest kit;
    // Up from row 22 lands on 20, and a start on heading row 1 ends up on row 2. The empty code of
    // the last case still comes with ccSelect.
    const struct { uint32_t start; const char* keys; const char* code; } cases[] = {
        {2, "<Enter>", "@BBS@"},
        {22, "<Up><Enter>", "@XX@"},          // over the heading of row 21
        {20, "<Down><Enter>", "@ACCBAL@"},
        {1, "<Enter>", "@BBS@"},              // a heading is never the choice
        {30, "<Home><Enter>", "@BBS@"},
        {30, "<End><Enter>", "@STOP@"},
        {30, "<Esc>", "<none>"},
        {2, "usE<Enter>", "@USER@"},          // typing finds a code word
        {78, "<Enter>", ""},                  // IFSEC: no profile list here
    };
    for (auto c : cases) EXPECT_EQ(RunPicker(CodeTable::Prompt, true, c.start, c.keys), c.code) << c.keys;

    // a click on a heading chooses nothing; a second click on a row chooses it
    TCodePicker p;
    ASSERT_EQ(p.Init(kX, kY, kHeight, "", DefaultColors(), true), kErrNone);
    // Were a heading selectable, its second click would end the loop with an empty code before the
    // clicks on row 3 were read.
    PushClick(kX + 5, kY + 1);  // row 1, the heading
    PushClick(kX + 5, kY + 1);
    PushClick(kX + 5, kY + 3);  // row 3
    PushClick(kX + 5, kY + 3);
    EXPECT_EQ(p.Process(), ccSelect);
    EXPECT_EQ(p.GetCode(p.Choice()), "@CONF@");
    EXPECT_EQ(uint8_t(screen().At(kY, kX).ch), 0xDA);  // the frame at x, y
    EXPECT_EQ(uint8_t(screen().At(kY + kHeight, kX + 54).ch), 0xD9);
    p.Done();
    // A height of 20 from row 10 would put the bottom frame on row 30; the columns are those that
    // fitted above.
    EXPECT_EQ(p.Init(kX, 10, 20, "", DefaultColors(), true), kErrInit);
}

TEST(CodePicker, NumberQuestions) {
    KitTest kit;
    std::string message;
    // Keeps the last range message seen on row 25 when a key is to be read. It returns false, and
    // the queued keys go on driving the picker.
    DefaultHooks().keyReader = [&](uint16_t&) {
        std::string last = KitTest::Row(25);
        if (last.find("Value must") != std::string::npos) message = last;
        return false;
    };
    // The first Enter picks the row and opens the number window; the digits typed then replace the
    // minimum shown in the field. 0, 250 and 10 are accepted as ends of their ranges.
    const struct { CodeTable table; uint32_t start; const char* keys; const char* code; } cases[] = {
        {CodeTable::Prompt, 10, "<Enter>7<Enter>", "@NODE7@"},
        {CodeTable::Prompt, 10, "<Enter>0<F10>", "@NODE0@"},
        {CodeTable::Prompt, 10, "<Enter>250<Enter>", "@NODE250@"},
        {CodeTable::SurvEdit, 10, "<Enter>7<Enter>", "@NODE007@"},
        {CodeTable::Prompt, 12, "<Enter>3<Enter>", "@SUB3@"},
        {CodeTable::Prompt, 12, "<Enter>10<Enter>", "@SUB10@"},
        // a cancelled number keeps the list open
        {CodeTable::Prompt, 12, "<Enter><Esc><Down><Enter>", "@TCALLS@"},
        {CodeTable::Prompt, 10, "<Enter><Esc><Esc>", "<none>"},
    };
    for (auto c : cases) {
        EXPECT_EQ(RunPicker(c.table, true, c.start, c.keys), c.code) << c.keys;
        EXPECT_EQ(keyboard().Pending(), 0u) << c.keys;
    }
    EXPECT_EQ(message, "");

    // out of range: the field says so and keeps the number until it is right
    const struct { CodeTable table; uint32_t start; const char* keys; const char* code; const char* says; } refused[] = {
        {CodeTable::Prompt, 10, "<Enter>251<Enter>x<^Y>7<Enter>", "@NODE7@", "Value must be between 0 and 250"},
        {CodeTable::SurvEdit, 10, "<Enter>0<Enter>x<Esc><Esc>", "<none>", "Value must be between 1 and 250"},
        {CodeTable::Prompt, 12, "<Enter>11<Enter>x<^Y>5<Enter>", "@SUB5@", "Value must be between 1 and 10"},
    };
    // After the refused Enter, x is the next key read, which lets the hook see the message. ^Y
    // then empties the field, so that 7 does not join the digits still there.
    for (auto c : refused) {
        // Without this, a message from one case could satisfy the next.
        message.clear();
        EXPECT_EQ(RunPicker(c.table, true, c.start, c.keys), c.code) << c.keys;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.keys << ": " << message;
    }
}

TEST(CodePicker, NumberWindowAndConvenience) {
    KitTest kit;
    int value = -1;
    bool looked = false;
    DefaultHooks().keyReader = [&](uint16_t&) {
        // Checked at the first key read only, while the field still shows the minimum.
        if (!looked) {
            looked = true;
            // Columns 20 to 60 make 41 characters: two of frame, 23 for the label with the
            // starting 0, and 16 blanks.
            EXPECT_EQ(KitTest::Row(16).substr(19, 41), "\xB3 Enter Node# (0-250): 0" + std::string(16, ' ') + "\xB3");
            EXPECT_EQ(uint8_t(screen().At(15, 20).ch), 0xDA);
            EXPECT_EQ(uint8_t(screen().At(17, 60).ch), 0xD9);
        }
        return false;
    };
    PushKeys("42<Enter>");
    EXPECT_TRUE(EnterNumber("Enter Node#", 0, 250, value, DefaultColors()));
    EXPECT_TRUE(looked);
    EXPECT_EQ(value, 42);
    PushKeys("9<Esc>");
    EXPECT_FALSE(EnterNumber("Enter Node#", 0, 250, value, DefaultColors()));
    // The 9 typed before Esc is dropped and the earlier number stays.
    EXPECT_EQ(value, 42);
    DefaultHooks().keyReader = nullptr;

    PushKeys("<Down><Enter>");
    EXPECT_EQ(ChooseCode(kX, kY, kHeight, " @ Codes ", DefaultColors(), false), "@CONF@");
    PushKeys("<Esc>");
    EXPECT_EQ(ChooseCode(kX, kY, kHeight, " @ Codes ", DefaultColors(), false), "");
}

// SPANISH has seven letters and gets one blank before " - "; an empty name becomes eight blanks,
// which keeps the descriptions aligned.
TEST(LanguageItemText, NameFilledToEightThenTheDescription) {
    LangDescRec rec{};
    rec.Name = "SPANISH";
    rec.Description = "Espanol para los usuarios";
    EXPECT_EQ(LanguageItemText(rec), "SPANISH  - Espanol para los usuarios");
    rec.Name = "";
    rec.Description = "English";
    EXPECT_EQ(LanguageItemText(rec), "         - English");

    tv::testing::TempDir dir;
    std::string file;
    for (const char* name : {"", "FRENCH"}) {
        LangDescRec r{};
        r.Name = name;
        r.Description = name[0] ? "Francais" : "English";
        // Records are stored as raw bytes, one directly after the other, so list row 2 reads from
        // offset sizeof(LangDescRec).
        file.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    dir.WriteFile("LANGDESC.DAT", file);
    dos::Handle h;
    ASSERT_EQ(dos::Open("LANGDESC.DAT", 64, h), 0);
    EXPECT_EQ(LanguageItemText(h, 1), "         - English");
    EXPECT_EQ(LanguageItemText(h, 2), "FRENCH   - Francais");
    // Row 3 is past the two records and row 0 lies before the first.
    EXPECT_EQ(LanguageItemText(h, 3), "");
    EXPECT_EQ(LanguageItemText(h, 0), "");
    dos::Close(h);
}
