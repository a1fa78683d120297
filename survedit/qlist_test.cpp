#include "survedit/qlist.h"

#include "platform/dosfs.h"
#include "survedit/test_support.h"
#include "toolui/boxes.h"

namespace tv::survedit {
namespace {

using QuestionListTest = testing::EditorTest;

// The attribute of the F2 Save header's key: lit while there are unsaved changes.
uint8_t SaveHeaderAttr() { return screen().At(5, 6).attr; }

TEST_F(QuestionListTest, ListShowsTheQuestionsWithTheirHeaders) {
    Type({"<Esc>"});
    RunQuestionList();
    ASSERT_FALSE(shots.empty());
    const std::string& s = shots[0];
    EXPECT_NE(s.find(" Loaded: NONE "), std::string::npos);
    EXPECT_NE(s.find(kListHeading), std::string::npos);
    EXPECT_NE(s.find("   2 @0E@How did you find us?                           Choice         \xAE\xAF"), std::string::npos)
        << s;
    EXPECT_NE(s.find("   3 What is your friend's name?                        Text            4"), std::string::npos);
    EXPECT_NE(s.find("   F2 Save"), std::string::npos);
    for (const char* h : {"   F3 Load", "   F4 New", "   F5 Test", "  F9 Print"}) EXPECT_NE(s.find(h), std::string::npos) << h;
    EXPECT_NE(s.find("[F1] Help [ESC] Exit [INS] Insert [DEL] Delete"), std::string::npos);
}

TEST_F(QuestionListTest, TitleOfALongScriptNameKeepsClearOfTheSaveHeader) {
    const std::string deep = "C:\\BBS\\QUES\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\QUES1.DAT";
    const struct {
        std::string name;
        const char* title;
    } cases[] = {
        {"C:\\BBS\\QUES\\QUES1.DAT", " Loaded: C:\\BBS\\QUES\\QUES1.DAT "},
        {deep, " Loaded: ...\\DDDDDDDD\\EEEEEEEE\\QUES1.DAT "},  // its end, in 44 columns at most
    };
    for (const auto& c : cases) {
        session().scriptName = c.name;
        shots.clear();
        Type({"<Esc>"});
        RunQuestionList();
        ASSERT_FALSE(shots.empty());
        const std::string& s = shots[0];
        const size_t row5 = [&] {
            size_t at = 0;
            for (int r = 1; r < 5; ++r) at = s.find('\n', at) + 1;
            return at;
        }();
        const std::string frameTop = s.substr(row5, 80);
        EXPECT_EQ(frameTop.substr(2, 17), "\xDA\xC4   F2 Save   \xC4\xC4") << c.name;
        EXPECT_EQ(frameTop[77], '\xBF') << c.name;
        EXPECT_NE(frameTop.find(c.title), std::string::npos) << frameTop;
    }
}

TEST_F(QuestionListTest, InsertAndDeleteRenumberTheQuestionnaire) {
    const QuestionStore before = store();
    Type({"<Down*4><Ins>", "<Esc>", "y"});
    RunQuestionList();
    // the old 5 is question 6; the gotos of question 8 (now 9) grew, NEXT 5 of question 4 did not
    EXPECT_EQ(Question(6).Prompt.str(), before.Question(5).Prompt.str());
    EXPECT_EQ(Question(5).Type, kTypeEnd);
    EXPECT_EQ(Question(5).Next, 6);
    EXPECT_EQ(Question(4).Next, 5);
    EXPECT_EQ(Question(9).Branch[0].Goto, before.Question(8).Branch[0].Goto + 1);
    EXPECT_TRUE(store().Modified());
    EXPECT_TRUE(Saw(kDiscardQuestion));

    store().SetModified(false);
    Type({"<Down*4><Del>", "<Esc>", "y"});
    RunQuestionList();
    for (int n = 1; n < kQuestions; ++n)
        EXPECT_EQ(std::memcmp(&store().Question(n), &before.Question(n), sizeof(QuestionRec)), 0) << n;
    EXPECT_EQ(Question(100).Next, 101);
}

TEST_F(QuestionListTest, SaveHeaderIsLitWhileChangesAreUnsaved) {
    uint8_t unchanged = 0, changed = 0;
    int reads = 0;
    kit::DefaultHooks().keyReader = [&](uint16_t& key) {
        // the first key is read on the unchanged list, the second after Ins
        if (reads == 0) unchanged = SaveHeaderAttr();
        if (reads == 1) changed = SaveHeaderAttr();
        const uint16_t keys[] = {kit::kKeyIns, kit::kKeyEsc, 'y'};
        if (reads >= 3) return false;
        key = keys[reads++];
        return true;
    };
    RunQuestionList();
    EXPECT_EQ(unchanged, toolui::NormalHeader().highlight);
    EXPECT_EQ(changed, toolui::HighlightHeader().highlight);
    EXPECT_NE(unchanged, changed);
}

TEST_F(QuestionListTest, EscAndNewAskBeforeChangesAreDropped) {
    Type({"<F4>", "<Esc>"});  // unchanged: New clears without asking, Esc leaves at once
    RunQuestionList();
    EXPECT_FALSE(Saw(kDiscardQuestion));
    EXPECT_EQ(Question(2).Type, kTypeEnd);
    EXPECT_FALSE(store().Modified());

    ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES1.DAT", store()));
    // Ins; New, No; Esc, No; New, Yes; Esc
    Type({"<Ins>", "<F4>", "n", "<Esc>", "n", "<F4>", "y", "<Esc>"});
    RunQuestionList();
    EXPECT_EQ(Question(1).Type, kTypeEnd);
    EXPECT_FALSE(store().Modified());
    EXPECT_TRUE(pieces.empty());
}

TEST_F(QuestionListTest, LoadGoesThroughTheConferenceAndTheFileDialog) {
    store().ClearQuestions();
    // F3; Main Board; the file dialog: Esc goes back to the conferences; again, Enter on the
    // mask lists it ("..", then QUES1.DAT) and Enter in the list loads the script
    Type({"<F3>", "<Down><Enter>", "<Esc>", "<Enter>", "<Enter>", "<Down><Enter>", "<Esc>"});
    RunQuestionList();
    EXPECT_TRUE(Saw(" Select Questionnaire Conference "));
    EXPECT_TRUE(Saw(" Load Questionnaire "));
    EXPECT_EQ(session().scriptName, "C:\\BBS\\QUES\\QUES1.DAT");
    EXPECT_EQ(Question(2).Type, kTypeChoice);
    EXPECT_FALSE(store().Modified());
    EXPECT_TRUE(Saw(" Loaded: C:\\BBS\\QUES\\QUES1.DAT "));
    EXPECT_TRUE(pieces.empty());

    // A script that cannot be read: all questions blank, the old name stays.
    Type({"<F3>", "<Enter>", "<^Y>QUES9<Enter>", "<Enter>", "<Esc>"});
    RunQuestionList();
    EXPECT_TRUE(Saw("Error loading questionnaire"));
    EXPECT_EQ(session().scriptName, "C:\\BBS\\QUES\\QUES1.DAT");
    EXPECT_EQ(Question(2).Type, kTypeEnd);

    // Loading over unsaved changes asks first (the default is Yes).
    ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES1.DAT", store()));
    store().SetModified(true);
    Type({"<F3>", "n", "<Esc>", "y"});
    RunQuestionList();
    EXPECT_EQ(Question(2).Type, kTypeChoice);
}

TEST_F(QuestionListTest, LoadProposesTheChosenLanguagesDirectory) {
    // The default language's script is loaded; in Spanish, Load lists QUES\SPANISH and proposes
    // its mask, so that Enter does not load the other language's script of the same name (which
    // a Save would then write over the Spanish one).
    ASSERT_TRUE(dos::MkDir("QUES\\SPANISH") == 0);
    home.WriteFile("BBS/QUES/SPANISH/QUES1.DAT", "QUESNUMBER 1\r\nPROMPT \"Hola\"\r\nTYPE 0\r\n");
    session().scriptName = "C:\\BBS\\QUES\\QUES1.DAT";
    session().language = "SPANISH";
    Type({"<F3>", "<Enter>", "<Enter>", "<Down><Enter>", "<Esc>"});
    RunQuestionList();
    EXPECT_TRUE(Saw(" C:\\BBS\\QUES\\SPANISH\\QUES*."));  // the name line shows its start
    EXPECT_EQ(session().scriptName, "C:\\BBS\\QUES\\SPANISH\\QUES1.DAT");
    EXPECT_EQ(Question(1).Prompt.str(), "Hola");
    EXPECT_TRUE(pieces.empty());
}

TEST_F(QuestionListTest, SaveTakesOnlyAValidQuestionnaireName) {
    // Ins; F2; Main Board; a bad name, the box, then QUES7
    Type({"<Ins>", "<F2>", "<Down><Enter>", "<^Y>BADNAME<Enter>", "<Enter>", "<^Y>QUES7<Enter>", "<Esc>"});
    RunQuestionList();
    EXPECT_TRUE(Saw(" Questionnaire File Names "));
    EXPECT_TRUE(Saw("QUESCLOS - closed board questionnaire"));
    EXPECT_EQ(session().scriptName, "C:\\BBS\\QUES\\QUES7.DAT");
    EXPECT_FALSE(store().Modified());
    ASSERT_TRUE(home.Exists("BBS/QUES/QUES7.DAT"));
    EXPECT_FALSE(home.Exists("BBS/QUES/BADNAME.DAT"));
    QuestionStore back;
    ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES7.DAT", back));
    EXPECT_EQ(back.Question(1).Type, kTypeEnd);  // the question inserted at 1
    EXPECT_EQ(back.Question(3).Prompt.str(), "@0E@How did you find us?");

    // Without changes F2 does nothing; a failed write keeps the changes.
    Type({"<F2>", "<Esc>"});
    RunQuestionList();
    EXPECT_FALSE(Saw("Error saving questionnaire"));
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
        return op == dos::Op::Write ? dos::kWriteFault : 0;
    });
    Type({"<Del>", "<F2>", "<Down><Enter>", "<Enter>", "<Enter>", "<Esc>", "y"});
    RunQuestionList();
    dos::SetFaultHook(nullptr);
    EXPECT_TRUE(Saw("Error saving questionnaire"));
    EXPECT_TRUE(store().Modified());
}

}  // namespace
}  // namespace tv::survedit
