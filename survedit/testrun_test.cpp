/*
 * Tests the test run of a questionnaire from the keys typed to the text shown. Keys are queued
 * first, the code under test then consumes them, and the checks read the screen or the captured
 * output. Two tests put single questions to AskQuestion and judge the number it returns, the abort
 * flag and the dialogue area; the other two store linked questions and judge the path that
 * RunTestRun takes. The screen, configuration and question store are shared by the cases of a
 * test, so leftovers of one case can reach the next.
 */
#include "survedit/testrun.h"

#include <cstring>
#include <functional>

#include "platform/kit/fastwrite.h"
#include "survedit/test_support.h"

namespace tv::survedit {
namespace {

// The window spans columns 2 to 79 and rows 4 to 18, and Area() reads exactly these cells, so the
// two must change together. TearDown widens the window again before the base class cleans up.
class TestRunTest : public testing::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        kit::crt().Set(2, 4, 79, 18);  // the dialogue area of the test window
        kit::crt().TextAttr = 0x0E;
    }
    void TearDown() override {
        kit::crt().Whole();
        EditorTest::TearDown();
    }
    // The dialogue area's rows, each without its trailing blanks.
    static std::string Area() {
        std::string all;
        for (int r = 4; r <= 18; ++r) {
            std::string row = Row(r).substr(1, 78);
            // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0: the row is
            // erased whole and leaves a bare line end, which is how the expected texts show empty
            // lines.
            row.erase(row.find_last_not_of(' ') + 1);
            all += row + "\n";
        }
        return all;
    }
};

// Gives question 5 a NEXT of 9 so that the result tells what happened: 9 means the run goes on, 5
// that the same question is asked again. `more` runs last and may override anything set before it.
QuestionRec Make(uint8_t type, const std::function<void(QuestionRec&)>& more = {}) {
    QuestionRec q = BlankQuestion(5);
    q.Type = type;
    q.Prompt = "Question five?";
    q.Next = 9;
    if (more) more(q);
    return q;
}

TEST_F(TestRunTest, DialoguesByQuestionType) {
    auto branches = [](std::vector<std::pair<const char*, uint16_t>> b) {
        // The list is captured by value because Make calls this function after `branches` has
        // returned. Branches are filled by position, so an empty text still keeps its slot and
        // target.
        return [b](QuestionRec& q) {
            for (size_t i = 0; i < b.size(); ++i) {
                q.Branch[i].Text = b[i].first;
                q.Branch[i].Goto = b[i].second;
            }
        };
    };
    // The limits bound the value of a number but the length of a text. With limits(5, 0) the
    // numbers 4 and 66 are refused and 65 passes, as a MAX of 0 counts as 65.
    auto limits = [](int32_t min, int32_t max) {
        return [=](QuestionRec& q) {
            q.Min = min;
            q.Max = max;
        };
    };
    // `shown` lists texts that must occur somewhere in the area, matched by case. With the
    // branches Red, blank and Blue, the blank one gets no number, so key 2 is Blue and yields 30,
    // not 25. Characters that a field does not take are dropped: "T1X" becomes TX.
    const struct {
        const char* name;
        QuestionRec q;
        std::vector<std::string> keys;
        int next;
        bool aborted;
        std::vector<std::string> shown;
    } cases[] = {
        {"none", Make(kTypeNone), {}, 9, false, {"Question five?\n"}},
        {"choice skips empty branches", Make(kTypeChoice, branches({{"Red", 20}, {"", 25}, {"Blue", 30}})),
         {"2<Enter>"}, 30, false, {"Question five?\n[1] - Red\n[2] - Blue\nEnter choice: 2\n\n"}},
        {"choice of twelve", Make(kTypeChoice, [](QuestionRec& q) {
             for (int i = 0; i < 12; ++i) {
                 q.Branch[i].Text = "b" + std::to_string(i + 1);
                 q.Branch[i].Goto = uint16_t(40 + i);
             }
         }),
         {"12<Enter>"}, 51, false, {"[ 1] - b1\n", "[12] - b12\n"}},
        {"choice out of range", Make(kTypeChoice, branches({{"Red", 20}, {"Blue", 30}})), {"3<Enter>"}, 5, false,
         {"Enter choice: 3\nInvalid Input\n"}},
        {"choice Esc", Make(kTypeChoice, branches({{"Red", 20}})), {"<Esc>"}, 9, true, {}},
        {"numeric MAX 0 is 65", Make(kTypeNumeric, limits(5, 0)), {"65<Enter>"}, 9, false, {"? 65\n"}},
        {"numeric above 65", Make(kTypeNumeric, limits(5, 0)), {"66<Enter>"}, 5, false, {"Invalid Input"}},
        {"numeric below MIN", Make(kTypeNumeric, limits(5, 0)), {"4<Enter>"}, 5, false, {"Invalid Input"}},
        {"numeric negative", Make(kTypeNumeric, limits(-10, 10)), {"-3<Enter>"}, 9, false, {"? -3\n"}},
        {"text shorter than MIN", Make(kTypeText, limits(3, 0)), {"ab<Enter>"}, 5, false, {"? ab\nInvalid input\n"}},
        {"text", Make(kTypeText, limits(3, 0)), {"abc<Enter>"}, 9, false, {"? abc\n\n"}},
        {"text Esc", Make(kTypeText, limits(3, 0)), {"ab<Esc>"}, 9, true, {}},
        {"date", Make(kTypeDate), {"010203<Enter>"}, 9, false, {"? 01/02/03\n"}},
        {"time", Make(kTypeTime), {"1230<Enter>"}, 9, false, {"? 12:30\n"}},
        {"yes/no", Make(kTypeYesNo), {"yx<Enter>"}, 9, false, {"? Y\n"}},
        {"yes/no branch Y", Make(kTypeYesNoBranch, branches({{"Sure", 20}, {"No way", 30}})), {"y<Enter>"}, 20, false,
         {"Question five?\n\n[Y] - Sure\n[N] - No way\n\nChoice: Y\n"}},
        {"yes/no branch other", Make(kTypeYesNoBranch, branches({{"Sure", 20}, {"No way", 30}})), {"x<Enter>"}, 30,
         false, {"Choice: X\n"}},
        {"sex takes its letters only", Make(kTypeSex), {"x<Enter>f<Enter>"}, 9, false,
         {"\n[M]ale\n[F]emale\n[N]ot disclosed\n\nEnter sex type? F\n"}},
        {"social security", Make(kTypeSS, limits(9, 0)), {"123456789<Enter>"}, 9, false, {"? [123-45-6789]\n"}},
        {"social security short", Make(kTypeSS, limits(9, 0)), {"12<Enter>"}, 5, false, {"Invalid Input"}},
        {"phone", Make(kTypePhone, limits(10, 0)), {"5551234567<Enter>"}, 9, false, {"? 555-123-4567\n"}},
        {"zip short", Make(kTypeZip, limits(5, 0)), {"123<Enter>"}, 5, false, {"Invalid Input"}},
        {"alias short", Make(kTypeAlias, limits(3, 0)), {"ab<Enter>"}, 5, false, {"Invalid Input"}},
        {"state letters", Make(kTypeState, limits(2, 0)), {"T1X<Enter>"}, 9, false, {"? TX\n"}},
        {"amex", Make(kTypeAmex), {"378282246310005<Enter>", "1226<Enter>"}, 9, false,
         {"? [3782-822463-10005]\n\nExpiration date?\n? [12/26]\n"}},
        {"visa13 Esc", Make(kTypeVisa13), {"4222<Esc>"}, 9, true, {"? [4222-   -   -   ]"}},
        {"language", Make(kTypeLanguage), {"2<Enter>"}, 9, false, {"\n[1]\n[2] SPANISH\n\n? 2\n"}},
        {"language out of range", Make(kTypeLanguage), {"3<Enter>"}, 5, false, {"Invalid Input"}},
        {"packer", Make(kTypePacker), {"qa<Enter>"}, 9, false,
         {"\n[Z] ZIP archives\n[A] ARJ archives\n[S] Select\n\nDefault packer type? A\n"}},
        {"protocol", Make(kTypeProtocol), {"z<Enter>"}, 9, false,
         {"[K] Kermit     [A] Ascii\n\nSelect [S Z Y O X C K A]? Z\n"}},
        {"display", Make(kTypeDisplay), {"c<Enter>"}, 9, false, {"New screen display method? C\n"}},
        {"editor", Make(kTypeEditor), {"s<Enter>"}, 9, false, {"Default editor mode [L F S]? S\n"}},
        {"file display", Make(kTypeFileDisplay), {"d<Enter>"}, 9, false, {"File display mode [S D F]? D\n"}},
        {"help", Make(kTypeHelp), {"e<Enter>"}, 9, false, {"Help level desired [N R E]? E\n"}},
        {"message display", Make(kTypeMsgDisplay), {"h<Enter>"}, 9, false, {"Message display mode [S C H]? H\n"}},
    };
    for (const auto& c : cases) {
        // Without this, text left by an earlier case could satisfy a search.
        kit::crt().ClrScr();
        Type(c.keys);
        bool aborted = false;
        EXPECT_EQ(AskQuestion(5, c.q, aborted), c.next) << c.name;
        EXPECT_EQ(aborted, c.aborted) << c.name;
        // A leftover piece would mean that the question ended too early, and the next case would
        // read it.
        EXPECT_TRUE(pieces.empty()) << c.name;
        const std::string area = Area();
        for (const std::string& s : c.shown) EXPECT_NE(area.find(s), std::string::npos) << c.name << "\n" << area;
        // These types ask for an expiration date after the card number; Esc in the number must end
        // the question before that second prompt.
        if (c.q.Type >= kTypeAmex && c.q.Type <= kTypeDiscover && c.aborted) {
            EXPECT_EQ(area.find("Expiration date?"), std::string::npos) << c.name;
        }
    }
}

// A packer table left as zeros in the configuration has no letters to offer: its entries are
// passed over as blank ones are, whether the whole table or only its end is zero.
TEST_F(TestRunTest, PackerListPassesOverEntriesWithoutALetter) {
    const struct {
        size_t keep;  // the entries of the table that stay; the rest become zeros (in this order)
        const char* shown;
    } cases[] = {
        {1, "Question five?\n\n[Z] ZIP archives\n[S] Select\n\nDefault packer type? S\n"},
        {0, "Question five?\n\n[S] Select\n\nDefault packer type? S\n"},
    };
    for (const auto& c : cases) {
        auto& packers = board().Config.Packers;
        // The zeroing is not undone between cases: the first leaves entry 0, the second clears
        // that one too. A case that keeps more entries must therefore come first.
        for (size_t i = c.keep; i < std::size(packers); ++i) std::memset(&packers[i], 0, sizeof packers[i]);
        kit::crt().ClrScr();
        Type({"s<Enter>"});
        bool aborted = false;
        EXPECT_EQ(AskQuestion(5, Make(kTypePacker), aborted), 9) << c.keep;
        const std::string area = Area();
        EXPECT_NE(area.find(c.shown), std::string::npos) << c.keep << "\n" << area;
    }
}

// Question 1 leads to 2, where the first choice goes to 3 and the second ends the run. The cases
// take each way out, and afterwards the store must be as it was.
TEST_F(TestRunTest, RunFollowsTheBranchesAndEnds) {
    store().ClearQuestions();
    QuestionRec q1 = Make(kTypeNone);
    q1.Next = 2;
    QuestionRec q2 = Make(kTypeChoice);
    q2.Prompt = "Which way?";
    q2.Branch[0].Text = "On";
    q2.Branch[0].Goto = 3;
    q2.Branch[1].Text = "Off";
    q2.Branch[1].Goto = 0;
    QuestionRec q3 = Make(kTypeText);
    q3.Prompt = "Your name?";
    q3.Min = 2;
    q3.Next = 101;
    store().PutQuestion(1, q1);
    store().PutQuestion(2, q2);
    store().PutQuestion(3, q3);
    // Cleared after the questions are stored, so that the check at the end sees only what the runs
    // do.
    store().SetModified(false);
    const QuestionStore before = store();

    // In the second case "x" is shorter than MIN 2, so question 3 comes again and takes "xy". In
    // the third, Esc is in the same piece as the answer and stops the run before question 3
    // appears.
    const struct {
        std::vector<std::string> keys;
        const char* end;
        bool askedName;
    } cases[] = {
        {{"2<Enter>", "<Enter>"}, kTestEnded, false},                         // goto 0 ends
        {{"1<Enter>", "x<Enter>", "xy<Enter>", "<Enter>"}, kTestEnded, true},  // again, then NEXT 101
        {{"1<Enter><Esc>", "<Enter>"}, kTestAborted, false},                  // Esc waiting after an answer
        {{"<Esc>", "<Enter>"}, kTestAborted, false},
    };
    for (const auto& c : cases) {
        // Limits both searches to this run; otherwise the name prompt of the second case would
        // still be found in the later ones.
        const size_t from = Mark();
        Type(c.keys);
        RunTestRun();
        EXPECT_TRUE(Saw(c.end, from)) << c.keys[0];
        EXPECT_EQ(Saw("Your name?", from), c.askedName) << c.keys[0];
        EXPECT_TRUE(pieces.empty()) << c.keys[0];
    }
    EXPECT_TRUE(Saw(" Test Questionnaire "));
    EXPECT_TRUE(Saw("Branch: MUL"));
    EXPECT_TRUE(Saw("Prompt: Which way?"));
    EXPECT_TRUE(Saw("Min length: 2"));
    EXPECT_TRUE(Saw("[F1] Help [ESC] Exit"));
    // Compares the raw bytes of every question, so a change is noticed even if the modified flag
    // was left alone.
    for (int n = 1; n <= kQuestions; ++n)
        EXPECT_EQ(std::memcmp(&store().Question(n), &before.Question(n), sizeof(QuestionRec)), 0) << n;
    EXPECT_FALSE(store().Modified());
}

TEST_F(TestRunTest, EndAtOnceAndTransfer) {
    store().ClearQuestions();
    Type({"<Enter>"});
    RunTestRun();  // question 1 is End
    EXPECT_TRUE(Saw(kTestEnded));

    QuestionRec q = Make(kTypeYesNo);
    q.JumpToQues = "QUES2";
    // NEXT points to a stored question, so a run that went on past the transfer would show its
    // prompt.
    q.Next = 2;
    QuestionRec date = Make(kTypeDate);
    date.Prompt = "Never asked";
    store().PutQuestion(1, q);
    store().PutQuestion(2, date);
    // Drops the output of the first run, so that the checks below speak for the second alone.
    shots.clear();
    Type({"y<Enter>", "<Enter>"});
    RunTestRun();  // the transfer is not followed: the run ends as aborted
    EXPECT_TRUE(Saw(kTestAborted));
    EXPECT_FALSE(Saw("Never asked"));
    EXPECT_TRUE(Saw("Minimum and maximum values are predefined by question type"));
}

}  // namespace
}  // namespace tv::survedit
