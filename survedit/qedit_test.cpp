#include "survedit/qedit.h"

#include "platform/kit/lineedit.h"
#include "survedit/branches.h"
#include "survedit/test_support.h"
#include "toolui/boxes.h"

namespace tv::survedit {
namespace {

using QuestionEditorTest = testing::EditorTest;

// In the sample: 3 Text (user Comment Line 1, MIN 2, MAX 25, NEXT 4), 5 Numeric (Lines per page,
// 10 to 66), 7 Yes/No (Hotkey), 9 Text with a change of Comment Line 3, 11 Sex, 2 Choice, 8 Yes/No
// Branch. Tab moves from the prompt through the fields that the type shows.

TEST_F(QuestionEditorTest, ShowsTheFieldsOfTheType) {
    Type({"<F10>"});
    EXPECT_FALSE(EditQuestion(3));
    EXPECT_FALSE(store().Modified());  // F10 without a change puts nothing
    ASSERT_FALSE(shots.empty());
    const std::string& s = shots[0];
    EXPECT_NE(s.find(" Prompt: 3 "), std::string::npos);
    EXPECT_NE(s.find("Prompt       What is your friend's name?"), std::string::npos) << s;
    EXPECT_NE(s.find("Type         Text"), std::string::npos);
    EXPECT_NE(s.find("Min length  2"), std::string::npos);
    EXPECT_NE(s.find("Max length 25"), std::string::npos);
    EXPECT_EQ(s.find("Min value"), std::string::npos);
    EXPECT_NE(s.find("User field   Comment Line 1"), std::string::npos);
    EXPECT_NE(s.find("Branch              4"), std::string::npos);
    EXPECT_NE(s.find(" Field Options "), std::string::npos);
    EXPECT_NE(s.find(" Change Value "), std::string::npos);
    EXPECT_NE(s.find("[F1] Help [ESC] Exit"), std::string::npos);
    EXPECT_NE(s.find("\n   What is your friend's name?"), std::string::npos);  // the preview on row 6
}

TEST_F(QuestionEditorTest, TypeStepsAndUserFieldChoices) {
    const struct {
        int question;
        std::vector<std::string> keys;
        uint8_t type, user;
        int32_t max;
    } cases[] = {
        {5, {"<Tab>+<F10>"}, kTypeText, kFieldNone, 66},           // Lines per page belongs to Numeric
        {3, {"<Tab>-<F10>"}, kTypeNumeric, 4, 25},                 // a text field suits every type
        {7, {"<Tab>+<F10>"}, kTypeYesNoBranch, kFieldHotkey, 0},   // Hotkey suits both yes/no types
        {3, {"<Tab*4><F2>", "<CtrlPgDn><Enter>", "<F10>"}, kTypeText, 20, 10},  // Zip code: MAX 10
        {11, {"<Tab*2><F2>", "<Home><Down><Enter>", "<F10>"}, kTypeSex, 1, 30},  // Address Line 1
        {11, {"<Tab*2>+<F10>"}, kTypeSex, kFieldNone, 65},         // stepping wraps from Sex to None
        {11, {"<Tab*2>-<F10>"}, kTypeSex, 20, 10},                 // and back from Sex to Zip code
        {3, {"<Tab><F2>", "<Home><Down*2><Enter>", "<F10>"}, kTypeDate, 4, 25},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES1.DAT", store()));
        Type(c.keys);
        EXPECT_TRUE(EditQuestion(c.question)) << c.question << " " << c.keys[0];
        const QuestionRec q = Question(c.question);
        EXPECT_EQ(q.Type, c.type) << c.question << " " << c.keys[0];
        EXPECT_EQ(q.User, c.user) << c.question << " " << c.keys[0];
        EXPECT_EQ(q.Max, c.max) << c.question << " " << c.keys[0];
        EXPECT_TRUE(store().Modified());
        EXPECT_TRUE(pieces.empty());
    }
    // Choosing Sex sets MAX to 0, the field's width.
    QuestionRec q = Question(11);
    q.User = kFieldNone;
    q.Max = 65;
    store().PutQuestion(11, q);
    Type({"<Tab*2><F2>", "<CtrlPgDn><Enter>", "<F10>"});
    EXPECT_TRUE(EditQuestion(11));
    EXPECT_EQ(Question(11).User, kFieldSex);
    EXPECT_EQ(Question(11).Max, 0);
}

TEST_F(QuestionEditorTest, ASteppedValueShowsItsFieldsAtOnce) {
    // the screens while the stepped field is still being edited
    const struct {
        int question;
        const char* keys;
        const char* shown;   // on the screen right after the step
        const char* gone;
    } cases[] = {
        {2, "<Tab>+", "Type         Date", "Multiple"},                // Choice to Date: its NEXT
        {2, "<Tab>++", "Min value", "Multiple"},                        // Numeric: the value limits
        {3, "<Tab*4>+", "Max length 30", "Max length 25"},              // Comment Line 2: its width
        {3, "<Tab*7>-", "Change                0", "Change field None"},  // a number field
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES1.DAT", store()));
        const size_t from = Mark();
        Type({c.keys, "<Esc>", "y"});
        EXPECT_FALSE(EditQuestion(c.question)) << c.keys;
        bool seen = false;
        for (size_t i = from; i < shots.size(); ++i)
            seen = seen || (shots[i].find(c.shown) != std::string::npos && shots[i].find(c.gone) == std::string::npos &&
                            shots[i].find(kDiscardQuestion) == std::string::npos);  // before Esc
        EXPECT_TRUE(seen) << c.keys;
    }
}

TEST_F(QuestionEditorTest, ChecksWhenAFieldIsLeft) {
    QuestionRec q = Question(9);
    q.ChangeUser = kFieldLinesPerPage;
    q.ChangeNumber = 5;
    store().PutQuestion(10, q);
    const struct {
        int question;
        std::vector<std::string> keys;
        const char* message;
        int32_t min, next, number;
    } cases[] = {
        {5, {"<Tab*2><^Y>150<Tab>", "<Enter>", "<F10>"}, "Value is out of range.  Resetting to 99.", 99, 6, 0},
        {3, {"<Tab*5><^Y>300<Tab>", "<Enter>", "<^Y>7<F10>"}, "Value must be between 0 and 255", 2, 7, 0},
        {10, {"<Tab*8><^Y>150<Tab>", "<Enter>", "<F10>"}, "Number of lines out of range.  Resetting to 23.", 5, 10, 23},
    };
    for (const auto& c : cases) {
        shots.clear();
        Type(c.keys);
        EXPECT_TRUE(EditQuestion(c.question)) << c.message;
        EXPECT_TRUE(Saw(c.message)) << c.message;
        EXPECT_EQ(Question(c.question).Min, c.min) << c.message;
        EXPECT_EQ(Question(c.question).Next, c.next) << c.message;
        EXPECT_EQ(Question(c.question).ChangeNumber, c.number) << c.message;
    }
}

TEST_F(QuestionEditorTest, ChangeFieldAndItsValue) {
    // Stepping the change field clears the value (Comment Line 3 to Comment Line 4).
    Type({"<Tab*7>+<F10>"});
    EXPECT_TRUE(EditQuestion(9));
    EXPECT_EQ(Question(9).ChangeUser, 7);
    EXPECT_EQ(Question(9).ChangeValue.str(), "");

    // A listed value: the Display list, ANSI.
    QuestionRec q = Question(3);
    q.ChangeUser = kFieldDisplay;
    store().PutQuestion(3, q);
    Type({"<Tab*8><F2>", "<Down><Enter>", "<F10>"});
    EXPECT_TRUE(EditQuestion(3));
    EXPECT_EQ(Question(3).ChangeNumber, 1);
    EXPECT_TRUE(Saw("Change       ANSI"));

    // A text value, no longer than the field's width (State Abbreviation: 5).
    q.ChangeUser = 17;
    store().PutQuestion(3, q);
    Type({"<Tab*8>Texas and more<F10>"});
    EXPECT_TRUE(EditQuestion(3));
    EXPECT_EQ(Question(3).ChangeValue.size(), 5u);
    EXPECT_EQ(Question(3).ChangeValue.str().substr(0, 4), "Texa");

    // No change field: the value cannot be chosen (the field is passed over).
    Type({"<Tab*8><F10>"});
    EXPECT_FALSE(EditQuestion(4));

    // A field without a width (Comment Line 3, question 9) takes what one script line carries
    // (255 characters, of which "CHANGEVALUE " and the quotes take 14, a double quote two), so
    // that the value reads back from the script as it was saved.
    const struct {
        std::string typed;
        size_t kept;
        bool cut;  // typed whole, then cut with a message when the field is left
    } longTexts[] = {
        {std::string(250, 'x'), 241, false},
        {std::string(200, 'x') + std::string(30, '"'), 220, true},
    };
    for (const auto& c : longTexts) {
        shots.clear();
        if (c.cut) Type({"<Tab*8><^Y>" + c.typed + "<Tab>", "<Enter>", "<F10>"});
        else Type({"<Tab*8><^Y>" + c.typed + "<F10>"});
        EXPECT_TRUE(EditQuestion(9));
        EXPECT_EQ(Saw("Length of field can not be greater than 241 wide."), c.cut);
        const std::string kept = Question(9).ChangeValue.str();
        EXPECT_EQ(kept, c.typed.substr(0, c.kept));
        ASSERT_TRUE(WriteQuestionnaire("QUES\\QUES1.DAT", store()));
        ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES1.DAT", store()));
        EXPECT_EQ(Question(9).ChangeValue.str(), kept);
    }
}

TEST_F(QuestionEditorTest, EscAsksBeforeItDropsChanges) {
    const QuestionRec before = Question(3);
    Type({"Why, <Esc>", "n", "<Esc>", "y"});
    EXPECT_FALSE(EditQuestion(3));
    EXPECT_TRUE(Saw(kDiscardQuestion));
    EXPECT_TRUE(SameQuestion(Question(3), before));
    EXPECT_FALSE(store().Modified());
    EXPECT_TRUE(pieces.empty());

    shots.clear();
    Type({"<Tab*3><Esc>"});  // nothing changed: no question
    EXPECT_FALSE(EditQuestion(3));
    EXPECT_FALSE(Saw(kDiscardQuestion));

    // A text the field refuses does not hold Esc: the typing is dropped. (Min length takes 0 to
    // 65; a prompt from a script edited by hand may hold a tab.)
    shots.clear();
    Type({"<Tab*2><^Y>99<Esc>", "<Enter>", "<^Y>2<Esc>"});
    EXPECT_FALSE(EditQuestion(3));
    EXPECT_FALSE(Saw("Value must be between"));
    EXPECT_TRUE(SameQuestion(Question(3), before));
    QuestionRec tabbed = before;
    tabbed.Prompt = "Your\tname?";
    store().PutQuestion(3, tabbed);
    Type({"<Esc>", "<Enter>", "<^Y>x<Esc>", "y"});
    EXPECT_FALSE(EditQuestion(3));
    EXPECT_FALSE(Saw(kit::kIllegalCharacter));
    EXPECT_EQ(Question(3).Prompt.str(), "Your\tname?");
    store().PutQuestion(3, before);

    Type({"Why, <F10>"});
    EXPECT_TRUE(EditQuestion(3));
    EXPECT_EQ(Question(3).Prompt.str(), "Why, What is your friend's name?");
}

TEST_F(QuestionEditorTest, PickersOfBranchAndTransfer) {
    // F2 on NEXT: the question picker (question 3 is not in it: 1, 2, 4, ...).
    Type({"<Tab*5><F2>", "<Home><Down*3><Enter>", "<F10>"});
    EXPECT_TRUE(EditQuestion(3));
    EXPECT_EQ(Question(3).Next, 5);
    Type({"<Tab*5><F2>", "<Home><Enter>", "<F10>"});
    EXPECT_TRUE(EditQuestion(3));
    EXPECT_EQ(Question(3).Next, 1);

    // F2 on Transfer: the questionnaires of the conference read last (conference 0 at start); F1 there
    // tells how questionnaire files are named.
    const size_t from = Mark();
    Type({"<Tab*6><F2>", "<F1>", "<Esc>", "<Enter>", "<Down><Enter>", "<F10>"});
    EXPECT_TRUE(EditQuestion(3));
    EXPECT_EQ(Question(3).JumpToQues.str(), "QUES1");
    EXPECT_TRUE(Saw(" Jump To Questionnaire "));
    EXPECT_TRUE(Saw("A questionnaire is named QUES", from));
}

TEST_F(QuestionEditorTest, HeadersTellWhichPickersTheFieldHas) {
    struct Lit {
        bool pick, color;
    };
    std::vector<Lit> seen;
    const uint16_t keys[] = {kit::kKeyTab, kit::kKeyTab, kit::KeyF(10)};
    size_t next = 0;
    kit::DefaultHooks().keyReader = [&](uint16_t& key) {
        if (next >= std::size(keys)) return false;
        // the top frame of the window (rows 8 to 17 on 25 rows): F2 Pick from column 5, F5 Color
        // from column 24
        seen.push_back({screen().At(7, 6).attr == toolui::HighlightHeader().highlight,
                        screen().At(7, 25).attr == toolui::HighlightHeader().highlight});
        key = keys[next++];
        return true;
    };
    EditQuestion(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].pick);  // the prompt: F5 Color and F6 Codes
    EXPECT_TRUE(seen[0].color);
    EXPECT_TRUE(seen[1].pick);   // the type: F2 Pick
    EXPECT_FALSE(seen[1].color);
    EXPECT_FALSE(seen[2].pick);  // Min length: none
    EXPECT_FALSE(seen[2].color);
}

TEST_F(QuestionEditorTest, ChoiceBranches) {
    // Question 2: Prompt, Type, User field, Branch ("Multiple").
    Type({"<Tab*3><F2>", "<^Y>By a friend<Tab><^Y>5<Tab>", "<Tab><^Y>300<F10>", "<Enter>", "<^Y>6<F10>", "<F10>"});
    EXPECT_TRUE(EditQuestion(2));
    EXPECT_TRUE(Saw(" Edit Branches "));
    EXPECT_TRUE(Saw("Value must be between 0 and 255"));
    const QuestionRec q = Question(2);
    EXPECT_EQ(q.Branch[0].Text.str(), "By a friend");
    EXPECT_EQ(q.Branch[0].Goto, 5);
    EXPECT_EQ(q.Branch[1].Text.str(), "A BBS list");
    EXPECT_EQ(q.Branch[1].Goto, 6);
    // the text being typed is previewed on the row over the window, from column 6
    bool previewed = false;
    for (const auto& shot : shots) {
        const size_t row4 = shot.find('\n', shot.find('\n', shot.find('\n') + 1) + 1) + 1;
        previewed = previewed || shot.compare(row4 + 5, 11, "By a friend") == 0;
    }
    EXPECT_TRUE(previewed);

    // F2 on a goto: the question picker; Esc after a change asks.
    QuestionRec w = Question(2);
    Type({"<Tab><F2>", "<Home><Enter>", "<Esc>", "n", "<Esc>", "y"});
    EXPECT_FALSE(EditBranches(w, 2));
    EXPECT_TRUE(Saw(" Pick Branch "));
    EXPECT_TRUE(Saw(kDiscardQuestion));
    EXPECT_EQ(w.Branch[0].Goto, 5);
    Type({"<Tab><F2>", "<Home><Enter>", "<F10>"});
    EXPECT_TRUE(EditBranches(w, 2));
    EXPECT_EQ(w.Branch[0].Goto, 1);
}

// A change of a branch's target alone is a change of the question: F10 keeps it, Esc asks.
TEST_F(QuestionEditorTest, ABranchTargetAloneIsAChange) {
    const QuestionRec before = Question(8);
    ASSERT_NE(before.Branch[0].Goto, 12);
    Type({"<Tab*3><F2>", "<Tab><^Y>12<F10>", "<Esc>", "n", "<Esc>", "y"});
    EXPECT_FALSE(EditQuestion(8));
    EXPECT_TRUE(Saw(kDiscardQuestion));
    EXPECT_TRUE(Question(8).Branch[0].Goto == before.Branch[0].Goto);

    Type({"<Tab*3><F2>", "<Tab><^Y>12<F10>", "<F10>"});
    EXPECT_TRUE(EditQuestion(8));
    EXPECT_EQ(Question(8).Branch[0].Goto, 12);
    EXPECT_EQ(Question(8).Branch[0].Text.str(), before.Branch[0].Text.str());
    EXPECT_TRUE(store().Modified());
}

TEST_F(QuestionEditorTest, YesNoBranches) {
    QuestionRec q = Question(8);
    Type({"<^Y>Sure<Tab><^Y>12<F10>"});
    EXPECT_TRUE(EditYesNoBranches(q, 8));
    EXPECT_EQ(q.Branch[0].Text.str(), "Sure");
    EXPECT_EQ(q.Branch[0].Goto, 12);
    EXPECT_TRUE(Saw(" Edit Yes/No Branch "));
    EXPECT_TRUE(Saw("Yes "));
    EXPECT_TRUE(Saw("Do you run a BBS yourself?"));  // the prompt above the window

    shots.clear();
    Type({"<^Y>Never<Esc>"});  // Esc leaves without asking
    EXPECT_FALSE(EditYesNoBranches(q, 8));
    EXPECT_FALSE(Saw(kDiscardQuestion));
    EXPECT_EQ(q.Branch[0].Text.str(), "Sure");
}

}  // namespace
}  // namespace tv::survedit
