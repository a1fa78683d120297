/*
 * Pins down the editor's field rules, largely with tables of cases. A typical loop fills a blank
 * question, calls one function and compares the returned text, the question afterwards, or both.
 * The pickers are checked against their step functions, since both must offer the same choices.
 * Language names and packers are built in memory, so the tests need no BBS files.
 */
#include "survedit/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tv::survedit {
namespace {

// The cases sit at the edges of the ranges, where a wrong bound shows: 15, 16 and 17 go text,
// list, text, and 58 and 59 go number, list.
TEST(Fields, EditorValueKinds) {
    const struct {
        uint8_t field;
        EditorValueKind kind;
    } cases[] = {
        {0, EditorValueKind::List},    {1, EditorValueKind::Text},    {15, EditorValueKind::Text},
        {16, EditorValueKind::List},   {17, EditorValueKind::Text},   {20, EditorValueKind::Text},
        {21, EditorValueKind::List},   {26, EditorValueKind::Number}, {30, EditorValueKind::List},
        {31, EditorValueKind::Number}, {33, EditorValueKind::Number}, {36, EditorValueKind::List},
        {39, EditorValueKind::List},   {41, EditorValueKind::Number}, {43, EditorValueKind::Number},
        {45, EditorValueKind::Number}, {46, EditorValueKind::List},   {53, EditorValueKind::List},
        {55, EditorValueKind::Number}, {58, EditorValueKind::Number}, {59, EditorValueKind::List},
        {61, EditorValueKind::Number}, {62, EditorValueKind::List},
    };
    for (auto c : cases) EXPECT_EQ(EditorValueKindOf(c.field), c.kind) << int(c.field);

    // Twenty rows, numbered 0 to 19: "No default" and nine named protocols come first, so Ext1 is
    // 10 and Ext10 is 19.
    EXPECT_EQ(ValueListRows(kFieldProtocol).size(), 20u);
    EXPECT_EQ(ValueListRows(kFieldProtocol)[10], "Ext1");
    EXPECT_EQ(ValueListRows(kFieldProtocol)[19], "Ext10");
    EXPECT_EQ(ValueListRows(kFieldHotkey), (std::vector<std::string_view>{"No ", "Yes"}));
    EXPECT_EQ(ValueListRows(kFieldEraseMore), (std::vector<std::string_view>{"Erase Line", "Skip Line"}));
    // Four reasons for an empty list: values from the BBS files, no field at all, a text field,
    // and a number past the table.
    EXPECT_TRUE(ValueListRows(kFieldLanguage).empty());
    EXPECT_TRUE(ValueListRows(kFieldNone).empty());
    EXPECT_TRUE(ValueListRows(1).empty());
    EXPECT_TRUE(ValueListRows(70).empty());
}

TEST(Fields, ShownChangeValue) {
    PackerRec packers[10] = {};
    // A blank key marks a slot as unused, so the packer table ends after the one in slot 0.
    for (auto& p : packers) p.Key = ' ';
    packers[0].Key = 'Z';
    packers[0].Description = "ZIP archives";
    std::vector<LangDescRec> languages(2, LangDescRec{});
    languages[1].Name = "FRENCH";
    const ValueNames names{&languages, &packers};
    // Some cases fill the member that must be ignored: field 9 shows "ACME" and not its 7, hotkey
    // shows "No " for 0 in spite of the text "Y", and language 1 shows FRENCH from the record and
    // not the text SPANISH. The packer text of one zero byte is given with its length, since as a
    // plain C string it would be empty and test another path.
    const struct {
        uint8_t field;
        int32_t number;
        std::string_view text;
        const char* shown;
    } cases[] = {
        {9, 7, "ACME", "ACME"},                 {41, -1, "", "-1"},
        {kFieldSex, 2, "", "Female"},           {kFieldSex, 3, "", ""},
        {kFieldSex, -1, "", ""},                {kFieldDisplay, 3, "", "Auto Detect"},
        {kFieldHotkey, 1, "", "Yes"},           {kFieldHotkey, 0, "Y", "No "},
        {kFieldTextOrQwk, 1, "", "Qwk"},        {kFieldLanguage, 1, "SPANISH", "FRENCH"},
        {kFieldLanguage, 9, "", ""},            {kFieldSecurity, 0, "SYSOP", "SYSOP"},
        {kFieldPacker, 0, "Z", "Z - ZIP archives"},
        {kFieldPacker, 0, "Q", "Q - "},         {kFieldPacker, 0, "", "ASK"},
        {kFieldPacker, 0, std::string_view("\0", 1), "ASK"},         {kFieldPacker, 0, "\xFF", "ALL"},
        {kFieldNone, 5, "x", ""},
    };
    for (auto c : cases) {
        QuestionRec q = BlankQuestion(1);
        q.ChangeUser = c.field;
        q.ChangeNumber = c.number;
        q.ChangeValue = c.text;
        EXPECT_EQ(ShownChangeValue(q, names), c.shown) << int(c.field) << " " << c.number;
    }
    EXPECT_TRUE(IsValidGoto(0));
    EXPECT_TRUE(IsValidGoto(255));
    EXPECT_FALSE(IsValidGoto(256));
    EXPECT_FALSE(IsValidGoto(-1));
}

TEST(Fields, TypesAndChangeFieldsOfferOneRangeInPickerAndSteps) {
    const struct {
        std::vector<PickRow> rows;
        int last;
        uint8_t (*step)(uint8_t, int);
    } lists[] = {{QuestionTypeRows(), kQuestionTypes - 1, StepQuestionType},
                 {ChangeFieldRows(), kLastChangeField, StepChangeField}};
    for (const auto& l : lists) {
        std::vector<int> values, stepped;
        int headings = 0;
        for (const auto& r : l.rows) {
            if (r.value < 0) ++headings;
            else values.push_back(r.value);
        }
        EXPECT_EQ(headings, 4);
        // Starts at 0 and takes one step after each entry, collecting last + 1 values: 28 for the
        // types, 59 for the change fields. The sorted picker values must be the same run, so a
        // gap, a duplicate or a choice the keys cannot reach fails here.
        for (int v = 0, n = 0; n <= l.last; ++n, v = l.step(uint8_t(v), +1)) stepped.push_back(v);
        std::vector<int> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, stepped);  // 0 .. last, each once
        EXPECT_EQ(l.step(0, -1), l.last);
        EXPECT_EQ(l.step(uint8_t(l.last), +1), 0);
    }
    EXPECT_EQ(QuestionTypeRows()[0].text, " None");
    EXPECT_EQ(QuestionTypeRows()[1].text, " Generic types ");
    EXPECT_EQ(QuestionTypeRows()[2].text, " Choice");
    EXPECT_EQ(ChangeFieldRows().back().text, "Total uploads in K");
}

TEST(Fields, UserFieldsOfferedForAType) {
    EXPECT_EQ(UserFieldChoices(kTypeEnd), std::vector<uint8_t>{0});
    EXPECT_EQ(UserFieldChoices(kTypeNone), std::vector<uint8_t>{0});
    auto text = UserFieldChoices(kTypeText);
    // None and 19 text fields, with nothing added for the Text type.
    ASSERT_EQ(text.size(), 20u);
    EXPECT_EQ(text[3], 4);   // Comment Line 1 comes before City
    EXPECT_EQ(text[11], 3);
    auto date = UserFieldChoices(kTypeDate);
    // The type's own fields come last, in picker order and not in number order.
    EXPECT_EQ(std::vector<uint8_t>(date.end() - 3, date.end()), (std::vector<uint8_t>{33, 26, 61}));
    auto yn = UserFieldChoices(kTypeYesNoBranch);
    EXPECT_EQ(std::vector<uint8_t>(yn.end() - 4, yn.end()), (std::vector<uint8_t>{38, 40, 25, 29}));
    EXPECT_EQ(UserFieldChoices(kTypePacker).back(), kFieldPacker);
    EXPECT_EQ(StepUserField(kTypeDate, 61, +1), 0);
    EXPECT_EQ(StepUserField(kTypeDate, 0, -1), 61);
    EXPECT_EQ(StepUserField(kTypeDate, 1, +1), 2);
    // Lines per page is not offered to a Text question: forward starts at the first choice, back
    // at the last.
    EXPECT_EQ(StepUserField(kTypeText, kFieldLinesPerPage, +1), 0);
    EXPECT_EQ(StepUserField(kTypeText, kFieldLinesPerPage, -1), 20);
}

TEST(Fields, ChangingTypeUserFieldAndChangeField) {
    const struct {
        // `kept` is the user field expected after the change from `from` to `to`; 0 means it was
        // cleared.
        uint8_t user, from, to, kept;
    } types[] = {
        {kFieldLinesPerPage, kTypeNumeric, kTypeText, 0}, {1, kTypeNumeric, kTypeText, 1},
        {kFieldHotkey, kTypeYesNo, kTypeYesNoBranch, kFieldHotkey}, {kFieldHotkey, kTypeYesNo, kTypeText, 0},
        {kFieldSex, kTypeText, kTypeSex, kFieldSex}, {kFieldSex, kTypeSex, kTypeZip, 0},
        {kFieldBirthdate, kTypeText, kTypeDate, kFieldBirthdate}, {kFieldAlias, kTypeAlias, kTypeText, kFieldAlias},
        {kFieldProtocol, kTypeProtocol, kTypePacker, 0},
    };
    // Type and user field are set directly, so that a case can start from a pair the picker does
    // not offer, such as Sex on a Text question.
    for (auto c : types) {
        QuestionRec q = BlankQuestion(1);
        q.Type = c.from;
        q.User = c.user;
        SetQuestionType(q, c.to);
        EXPECT_EQ(q.Type, c.to);
        EXPECT_EQ(q.User, c.kept) << int(c.user) << " " << int(c.from) << " > " << int(c.to);
    }

    QuestionRec q = BlankQuestion(1);
    q.Max = 40;
    SetUserField(q, 20);  // Zip code
    EXPECT_EQ(q.Max, 10);
    q.Max = 7;
    SetUserField(q, 20);  // the same field: MAX stays
    EXPECT_EQ(q.Max, 7);
    // The sex field has a text width of 0, and MAX takes it over.
    SetUserField(q, kFieldSex);
    EXPECT_EQ(q.Max, 0);

    q.ChangeUser = 9;
    q.ChangeValue = "ACME";
    q.ChangeNumber = 3;
    SetChangeField(q, 9);
    EXPECT_EQ(q.ChangeValue, "ACME");
    SetChangeField(q, 10);  // the same kind of value, cleared all the same
    EXPECT_EQ(q.ChangeValue, "");
    EXPECT_EQ(q.ChangeNumber, 0);
}

TEST(Fields, ChecksWhenAFieldIsLeft) {
    // Limits are tried on both sides: 99 lines stay, 100 become 23. Field 55 has no range in the
    // check, so -7 passes unchanged.
    const struct {
        uint8_t field;
        int32_t number;
        int32_t corrected;
        const char* message;
    } numbers[] = {
        {kFieldLinesPerPage, 99, 99, ""},     {kFieldLinesPerPage, 100, 23, "Number of lines out of range.  Resetting to 23."},
        {kFieldLinesPerPage, -1, 23, "Number of lines out of range.  Resetting to 23."},
        {kFieldTimeLeft, -1, -1, ""},         {kFieldTimeLeft, -2, 0, "Value out of range.  Resetting to 0."},
        {kFieldTimeLeft, 1000, 0, "Value out of range.  Resetting to 0."},
        {kFieldMaxAttachSize, 65536, 65535, "Value out of range.  Resetting 65535."},
        {kFieldMaxMsgsPerConf, -5, 65535, "Value out of range.  Resetting 65535."},
        {kFieldMaxMsgsPerPacket, 70000, 70000, ""},
        {kFieldMaxMsgsPerPacket, -1, 0, "Value out of range.  Resetting to 0."},
        {55, -7, -7, ""},
    };
    for (auto c : numbers) {
        QuestionRec q = BlankQuestion(1);
        q.ChangeUser = c.field;
        q.ChangeNumber = c.number;
        EXPECT_EQ(CheckChangeNumber(q), c.message) << int(c.field) << " " << c.number;
        EXPECT_EQ(q.ChangeNumber, c.corrected) << int(c.field) << " " << c.number;
    }

    // `width` is the longest text tried that passes; the row with 255 and no message is a text
    // field that the check does not cut.
    const struct {
        uint8_t field;
        size_t width;
        const char* message;
    } texts[] = {
        {10, 15, "Length of field can not be greater than 15 wide."},
        {19, 15, "Length of field can not be greater than 15 wide."},
        {11, 25, "Length of country can not be greater than 25 wide."},
        {15, 14, "Length of password can not be greater than 14 wide."},
        {17, 5, "Length of state can not be greater than 5."},
        {20, 10, "Length of field can not be greater than 10."},
        {1, 255, ""},
        {6, 241, "Length of field can not be greater than 241 wide."},  // no width: a script line's room
    };
    for (auto c : texts) {
        QuestionRec q = BlankQuestion(1);
        q.ChangeUser = c.field;
        q.ChangeValue = std::string(c.width, 'x');
        EXPECT_EQ(CheckChangeText(q), "") << int(c.field);
        // Nothing more to try for the uncut field: it has no message and no shortened text to
        // compare.
        if (c.width == 255) continue;
        q.ChangeValue = std::string(c.width + 1, 'x');
        EXPECT_EQ(CheckChangeText(q), c.message) << int(c.field);
        EXPECT_EQ(q.ChangeValue.size(), c.width);
    }

    QuestionRec q = BlankQuestion(1);
    q.Type = kTypeNumeric;
    q.User = kFieldLinesPerPage;
    q.Min = 20;
    q.Max = 150;
    EXPECT_EQ(CheckLineLimits(q), "Value is out of range.  Resetting to 99.");
    EXPECT_EQ(q.Min, 20);
    EXPECT_EQ(q.Max, 99);
    // A second call finds both values in range, so the correction holds and the message is not
    // repeated.
    EXPECT_EQ(CheckLineLimits(q), "");
    // The limit belongs to the pair of Numeric type and Lines per page; with the type changed, 150
    // passes.
    q.Type = kTypeText;
    q.Max = 150;
    EXPECT_EQ(CheckLineLimits(q), "");
}

TEST(Fields, RowsOfTheQuestionLists) {
    QuestionRec q = BlankQuestion(7);
    q.Prompt = "@0E@How did you find us?";
    q.Type = kTypeText;
    q.Next = 12;
    // The prompt has 24 characters with its colour code counted, so 26 blanks fill it to 50;
    // "Text" is filled to 13 columns and the 12 to four.
    EXPECT_EQ(QuestionListRow(7, q), "   7 " + std::string("@0E@How did you find us?") + std::string(50 - 24, ' ') + " " +
                                         "Text" + std::string(9, ' ') + "  12");
    q.Next = 101;
    // The type's column ends after 4 + 1 + 50 + 1 + 13 = 69 characters; 101 is the first NEXT
    // shown as End.
    EXPECT_EQ(QuestionListRow(7, q).substr(69), " End");
    q.Type = kTypeChoice;
    // The type name starts at offset 56. A branching type shows its marks in place of NEXT,
    // although q.Next is still 101.
    EXPECT_EQ(QuestionListRow(100, q).substr(56), "Choice         \xAE\xAF");
    EXPECT_EQ(QuestionPickRow(7, q), "   7 @0E@How did you find us?           ");
}

}  // namespace
}  // namespace tv::survedit
