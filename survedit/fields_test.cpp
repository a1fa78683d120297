#include "survedit/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::survedit {
namespace {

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

    EXPECT_EQ(ValueListRows(kFieldProtocol).size(), 20u);
    EXPECT_EQ(ValueListRows(kFieldProtocol)[10], "Ext1");
    EXPECT_EQ(ValueListRows(kFieldProtocol)[19], "Ext10");
    EXPECT_EQ(ValueListRows(kFieldHotkey), (std::vector<std::string_view>{"No ", "Yes"}));
    EXPECT_EQ(ValueListRows(kFieldEraseMore), (std::vector<std::string_view>{"Erase Line", "Skip Line"}));
    EXPECT_TRUE(ValueListRows(kFieldLanguage).empty());
    EXPECT_TRUE(ValueListRows(kFieldNone).empty());
    EXPECT_TRUE(ValueListRows(1).empty());
    EXPECT_TRUE(ValueListRows(70).empty());
}

TEST(Fields, ShownChangeValue) {
    PackerRec packers[10] = {};
    for (auto& p : packers) p.Key = ' ';
    packers[0].Key = 'Z';
    packers[0].Description = "ZIP archives";
    std::vector<LangDescRec> languages(2, LangDescRec{});
    languages[1].Name = "FRENCH";
    const ValueNames names{&languages, &packers};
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

}  // namespace
}  // namespace tv::survedit
