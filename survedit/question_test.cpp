/*
 * Checks the constant tables and the blank record that the questionnaire editor builds on. The
 * first test looks up names and widths by number, the second compares the change-value kind of all
 * 256 possible field bytes with sets written out by hand, and the third pins down the defaults of
 * a fresh question. The tests share no state and can run in any order.
 */
#include "survedit/question.h"

#include <gtest/gtest.h>

#include <set>

namespace tv::survedit {
namespace {

TEST(QuestionTables, NamesAndWidths) {
    EXPECT_EQ(QuestionTypeName(kTypeYesNoBranch), "Yes/No Branch");
    EXPECT_EQ(QuestionTypeName(kTypeProtocol), "Protocol");
    // A number past the end of the table gives an empty name, not a read beyond it.
    EXPECT_EQ(QuestionTypeName(28), "");
    EXPECT_EQ(UserFieldName(kFieldLanguage), "Language prompts & menu");
    EXPECT_EQ(UserFieldName(kFieldBirthdate), "Birthdate");
    EXPECT_EQ(UserFieldName(62), "");
    for (auto n : QuestionTypeNames) EXPECT_LE(n.size(), 13u) << n;
    for (auto n : UserFieldNames) EXPECT_LE(n.size(), 32u) << n;

    const struct {
        uint8_t field;
        int width;
    } widths[] = {{0, 65},  {1, 30},  {5, 30},  {9, 30},  {14, 30}, {10, 15}, {12, 15}, {19, 15}, {11, 25},
                  {15, 14}, {17, 5},  {18, 10}, {20, 10}, {6, 0},   {16, 0},  {30, 0},  {61, 0},  {200, 0}};
    for (auto w : widths) EXPECT_EQ(UserFieldWidth(w.field), w.width) << int(w.field);
}

TEST(QuestionTables, ScriptValueKindOfEveryField) {
    const std::set<int> text = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 30, 36, 39};
    const std::set<int> yesNo = {21, 22, 25, 29, 32, 35, 38, 40, 42, 46, 47, 48, 49, 50, 51, 52, 54};
    const std::set<int> number = {16, 23, 24, 26, 27, 28, 31, 33, 34, 37, 41, 43, 44, 45, 53, 55, 56, 57, 58, 61};
    // Fields in none of the three sets, such as 0, 59, 60 and 62 upwards, must come out as None.
    for (int f = 0; f < 256; ++f) {
        ScriptValueKind want = text.count(f)     ? ScriptValueKind::Text
                               : yesNo.count(f)  ? ScriptValueKind::YesNo
                               : number.count(f) ? ScriptValueKind::Number
                                                 : ScriptValueKind::None;
        EXPECT_EQ(ScriptValueKindOf(uint8_t(f)), want) << f;
    }
}

TEST(QuestionTables, BlankQuestion) {
    // The defaults lead to the following question, even for the last one: 100 gives 101.
    QuestionRec q = BlankQuestion(100);
    EXPECT_EQ(q.Type, kTypeEnd);
    EXPECT_EQ(q.Next, 101);
    for (const auto& b : q.Branch) {
        EXPECT_EQ(b.Goto, 101);
        EXPECT_TRUE(b.Text.empty());
    }
    EXPECT_TRUE(q.Prompt.empty());
    EXPECT_EQ(q.Min, 0);
    EXPECT_EQ(q.ChangeUser, 0);
}

}  // namespace
}  // namespace tv::survedit
