/*
 * Drives each picker with typed keys and checks both the value returned and the texts that
 * appeared on the screen. The keys are handed to Type before the call, since a picker keeps
 * control until a row is chosen or the list is left. The expected rows follow the sample board of
 * the fixture: its packers, languages, profiles and conferences. Some cases depend on the choice
 * made just before them, so their order matters.
 */
#include "survedit/pickers.h"

#include "survedit/test_support.h"
#include "toolui/promptpreview.h"

namespace tv::survedit {
namespace {

using PickerTest = testing::EditorTest;

TEST_F(PickerTest, PackerPickerGivesLetterAskAndAll) {
    // The third value is built as std::string(1, '\0') because the literal "\0" would turn into an
    // empty string. After Esc the text put in beforehand must still be there.
    const struct {
        const char* keys;
        bool chosen;
        std::string value;
    } cases[] = {
        {"<Enter>", true, "Z"},
        {"<Down><Enter>", true, "A"},
        {"<Down*2><Enter>", true, std::string(1, '\0')},
        {"<Down*3><Enter>", true, "\xFF"},
        {"<Esc>", false, "unchanged"},
    };
    for (const auto& c : cases) {
        Type({c.keys});
        std::string value = "unchanged";
        // The current value "" matches no row, so the highlight starts on the first and the Down
        // keys count from there.
        EXPECT_EQ(PickPacker("", value), c.chosen) << c.keys;
        EXPECT_EQ(value, c.value) << c.keys;
    }
    EXPECT_TRUE(Saw(" Packer "));
    EXPECT_TRUE(Saw("Z - ZIP archives"));
    EXPECT_TRUE(Saw("[F1] Help [ESC] Exit [Enter] Ok"));

    // The highlight starts on the current value: Enter keeps it.
    Type({"<Enter>"});
    std::string value;
    EXPECT_TRUE(PickPacker("A", value));
    EXPECT_EQ(value, "A");

    board().Config.Packers[0].Key = ' ';  // the table ends before its first entry
    // Drops the screens collected so far, so the message found below comes from this call.
    shots.clear();
    Type({"<Enter>"});
    EXPECT_FALSE(PickPacker("Z", value));
    EXPECT_TRUE(Saw("No Packers have been defined in BOARDCFG."));
}

TEST_F(PickerTest, SecurityPickerStartsOnTheCurrentProfile) {
    Type({"<Enter>"});
    EXPECT_EQ(PickSecurity("SYSOP"), "SYSOP");
    // Up from SYSOP has to reach another profile with a name, which fails if the highlight does
    // not move or lands on an empty row.
    Type({"<Up><Enter>"});
    const std::string before = PickSecurity("SYSOP");
    EXPECT_NE(before, "SYSOP");
    EXPECT_FALSE(before.empty());
    Type({"<Esc>"});
    // The name belongs to no profile; Esc gives it back cut to its first ten characters.
    EXPECT_EQ(PickSecurity("A NAME LONGER THAN TEN"), "A NAME LON");
    EXPECT_TRUE(Saw(" SECURITY "));
}

TEST_F(PickerTest, TypeAndFieldPickersSkipTheirHeadings) {
    uint8_t type = kTypeNone;
    Type({"<Down><Enter>"});  // " Generic types " lies between None and Choice
    ASSERT_TRUE(PickQuestionType(type));
    EXPECT_EQ(type, kTypeChoice);
    // 21 is the width of the type list, columns 5 to 25, so the heading with its line characters
    // must match exactly.
    EXPECT_TRUE(Saw(HeadingRow(" Generic types ", 21)));
    type = kTypeEnd;
    Type({"<Down><Enter>"});
    ASSERT_TRUE(PickQuestionType(type));
    EXPECT_EQ(type, kTypeAlias);
    Type({"<Esc>"});
    EXPECT_FALSE(PickQuestionType(type));
    EXPECT_EQ(type, kTypeAlias);

    uint8_t field = kFieldNone;
    Type({"<Down*2><Enter>"});
    ASSERT_TRUE(PickChangeField(field));
    EXPECT_EQ(field, 2);
    Type({"<CtrlPgDn><Enter>"});
    ASSERT_TRUE(PickChangeField(field));
    EXPECT_EQ(field, kLastChangeField);

    field = kFieldNone;
    Type({"<CtrlPgDn><Enter>"});  // the Zip type's last field is the Zip code
    ASSERT_TRUE(PickUserField(kTypeZip, field));
    EXPECT_EQ(field, 20);
    Type({"<CtrlPgDn><Enter>"});  // End questions fill nothing
    ASSERT_TRUE(PickUserField(kTypeEnd, field));
    EXPECT_EQ(field, kFieldNone);
}

TEST_F(PickerTest, ChangeValueListsByField) {
    // The numbers count from 0, so one Down gives 1. A packer leaves the number at 0 and sets only
    // the text, a language sets both, and the last two cases keep the values of the blank
    // question. kFieldNone opens no list and so needs no keys.
    const struct {
        uint8_t field;
        const char* keys;
        bool chosen;
        int32_t number;
        std::string text;
    } cases[] = {
        {kFieldProtocol, "<CtrlPgDn><Enter>", true, 19, ""},  // 20 rows: Ext10 last
        {kFieldDisplay, "<Down><Enter>", true, 1, ""},
        {kFieldBell, "<Down><Enter>", true, 1, ""},           // "No " and "Yes"
        {kFieldLanguage, "<Down><Enter>", true, 1, "SPANISH"},
        {kFieldPacker, "<Down><Enter>", true, 0, "A"},
        {kFieldSex, "<Esc>", false, 0, ""},
        {kFieldNone, "", false, 0, ""},
    };
    for (const auto& c : cases) {
        QuestionRec q = BlankQuestion(1);
        q.ChangeUser = c.field;
        Type({c.keys});
        EXPECT_EQ(PickChangeValue(q), c.chosen) << int(c.field);
        EXPECT_EQ(q.ChangeNumber, c.number) << int(c.field);
        EXPECT_EQ(q.ChangeValue.str(), c.text) << int(c.field);
    }
    EXPECT_TRUE(Saw(" Ext10"));
    // The name is padded to 9 columns, so two blanks follow the 7 letters of SPANISH.
    EXPECT_TRUE(Saw("SPANISH  Espanol"));

    // Kept out of the table because only a difference from SYSOP is checked, not a given name.
    QuestionRec q = BlankQuestion(1);
    q.ChangeUser = kFieldSecurity;
    q.ChangeValue = "SYSOP";
    Type({"<Up><Enter>"});
    EXPECT_TRUE(PickChangeValue(q));
    EXPECT_NE(q.ChangeValue.str(), "SYSOP");
}

TEST_F(PickerTest, QuestionPickerLeavesOutTheQuestionEdited) {
    uint16_t target = 0;
    Type({"<Enter>"});
    ASSERT_TRUE(PickQuestion(1, target));
    EXPECT_EQ(target, 2);
    EXPECT_TRUE(Saw(" Pick Branch "));
    EXPECT_TRUE(Saw(" #                Prompt               "));
    // With question 5 left out, 7 stands in row 6; Down goes to row 7, which holds question 8.
    // Taking the row number for the question would give 7.
    target = 7;  // highlighted at the start
    Type({"<Down><Enter>"});
    ASSERT_TRUE(PickQuestion(5, target));
    EXPECT_EQ(target, 8);
    // With 100 left out the last row is question 99.
    Type({"<CtrlPgDn><Enter>"});
    ASSERT_TRUE(PickQuestion(100, target));
    EXPECT_EQ(target, 99);
    Type({"<Esc>"});
    EXPECT_FALSE(PickQuestion(3, target));
    EXPECT_EQ(target, 99);
}

TEST_F(PickerTest, ConferenceAndLanguageLists) {
    // The list starts on the conference chosen last in the run, whatever an earlier test chose.
    Type({"<CtrlPgUp><Down><Enter>"});
    ASSERT_TRUE(PickConference());
    EXPECT_EQ(session().files.conferences.Conf().Name.str(), "Main Board");
    // Enter alone must choose the same conference again, which shows that the session kept the
    // row.
    Type({"<Enter>"});
    ASSERT_TRUE(PickConference());
    EXPECT_EQ(session().files.conferences.Conf().Name.str(), "Main Board");
    EXPECT_EQ(toolui::previewConference().name, "Main Board");
    EXPECT_EQ(session().QuestionnaireDirectory(), "C:\\BBS\\QUES\\");
    // The language name is added to the conference's directory, and an empty language leaves the
    // directory as it is.
    session().language = "SPANISH";
    EXPECT_EQ(session().QuestionnaireDirectory(), "C:\\BBS\\QUES\\SPANISH");
    EXPECT_TRUE(Saw("     0 - Main Board"));
    Type({"<Esc>"});
    EXPECT_FALSE(PickConference());

    // A board of every conference number: the list opens on more entries than it holds.
    std::string index;
    // The conference numbers run 0, 1, 2, 3 over and over, so every entry leads to an existing
    // record: 65529 % 4 is 1, hence record 1 for the entry checked below.
    for (uint32_t i = 0; i < 65535; ++i) {
        ConfIndexRec x{};
        x.Name = "Conference " + std::to_string(i);
        x.ConfNumber = uint16_t(i % 4);  // the sample's four records
        // The record is written as it lies in memory, so the file has the layout of ConfIndexRec.
        index.append(reinterpret_cast<const char*>(&x), sizeof x);
    }
    home.WriteFile("BBS/CONFDESC.UX", index);
    // Closed and opened again so that the picker works from the index just written.
    CloseBbsFiles(session().files);
    OpenBbsFiles(session().files);
    Type({"<End><Enter>"});
    ASSERT_TRUE(PickConference());
    EXPECT_EQ(session().files.conferences.Conf().Name.str(), "Programming");  // entry 65529

    Type({"<Enter>"});
    EXPECT_EQ(PickLanguage(), 0);
    Type({"<Down><Enter>"});
    EXPECT_EQ(PickLanguage(), 1);
    Type({"<Esc>"});
    EXPECT_EQ(PickLanguage(), -1);
    EXPECT_TRUE(Saw(" SPANISH  - Espanol"));
    EXPECT_TRUE(Saw("[F1] Help [ESC] Exit [ENTER] Select and Edit"));
}

TEST_F(PickerTest, AListThatCannotBeMadeSaysSo) {
    PickSpec s;
    s.title = " Too Wide ";
    s.x1 = 0;  // no room for its frame
    s.x2 = 90;
    s.rows = {"a", "b"};
    // RunPick returns before its key loop here, so this Enter is for the message box.
    Type({"<Enter>"});
    EXPECT_EQ(RunPick(s), -1);
    EXPECT_TRUE(Saw("Insufficient memory for this operation"));
}

}  // namespace
}  // namespace tv::survedit
