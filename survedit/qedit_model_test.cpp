// Random keys in the question editor, on questions of every type of the sample: Esc (answered Yes)
// gives the question back exactly as it was; F10 stores a question that a second visit leaves as
// it is, and that the script carries whole: after a write and a read the editor shows it as before.
// (The keys type no blanks: a transfer name is read back without the blanks around it.)
#include <random>

#include "survedit/qedit.h"
#include "survedit/test_support.h"

namespace tv::survedit {
namespace {

class QuestionEditorModel : public testing::EditorTest {
protected:
    // The editor's screen on question n, left at once.
    std::string EditorScreen(int n) {
        shots.clear();
        Type({"<Esc>"});
        EXPECT_FALSE(EditQuestion(n));
        return shots.empty() ? std::string() : shots.front();
    }
};

std::string RandomKeys(std::mt19937& rng) {
    static const char* const keys[] = {"<Tab>", "<ShiftTab>", "<^Y>", "x", "5", "0", "-", "+", "<Home>",
                                       "<End>", "<BS>", "<Del>", "7", "Q", "<Tab>", "<Tab>", "+", "<F2>", "<Down>", "<Enter>"};
    std::string s;
    for (int k = 2 + int(rng() % 12); k > 0; --k) s += keys[rng() % (sizeof keys / sizeof keys[0])];
    return s;
}

TEST_F(QuestionEditorModel, EscGivesTheQuestionBackAndF10StoresWhatTheScriptCarries) {
    std::mt19937 rng(1104);
    int stored = 0;
    for (int round = 0; round < 60; ++round) {
        const int n = 1 + int(rng() % 12);
        const QuestionRec before = Question(n);
        const bool wasModified = store().Modified();
        const std::string keys = RandomKeys(rng);
        SCOPED_TRACE("question " + std::to_string(n) + " keys " + keys);
        if (rng() % 2) {
            // Esc, and Yes to dropping the changes (again after any box the keys left open)
            Type({keys, "<Esc>", "y", "<Esc>", "y", "<Esc>", "y", "<Esc>", "y", "<Esc>", "y", "<Esc>", "y"});
            EXPECT_FALSE(EditQuestion(n));
            ASSERT_TRUE(SameQuestion(Question(n), before));
            ASSERT_EQ(store().Modified(), wasModified);
            continue;
        }
        Type({keys + "<F10>", "<Enter>", "<F10>", "<Esc>", "y", "<Esc>", "y", "<Esc>", "y", "<Esc>", "y", "<Esc>", "y"});
        if (!EditQuestion(n)) {
            ASSERT_TRUE(SameQuestion(Question(n), before));
            continue;
        }
        ++stored;
        const QuestionRec after = Question(n);
        // a second visit changes nothing
        Type({"<F10>"});
        EXPECT_FALSE(EditQuestion(n));
        ASSERT_TRUE(SameQuestion(Question(n), after));
        // what the editor shows of it comes back from the script; of an End question, which ends
        // the questionnaire where it stands, the script keeps only the prompt
        if (after.Type == kTypeEnd) continue;
        const std::string shown = EditorScreen(n);
        ASSERT_TRUE(WriteQuestionnaire("QUES\\QUES8.DAT", store()));
        ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES8.DAT", store()));
        ASSERT_EQ(EditorScreen(n), shown);
    }
    EXPECT_GT(stored, 10);
}

}  // namespace
}  // namespace tv::survedit
