// Random inserts, deletes and prompt edits through the question list, each compared with a model of
// the 100 questions; then the questionnaire is written as a script and read back.
#include <cstring>
#include <random>

#include "survedit/qlist.h"
#include "survedit/test_support.h"

namespace tv::survedit {
namespace {

using QuestionListModel = testing::EditorTest;

// The questionnaire as the list's commands must leave it, renumbering as the sysop's guide tells.
struct Model {
    std::vector<QuestionRec> q;  // q[n - 1] is question n

    static void Shift(le16& ref, int a, int delta) {
        if (ref > a) ref = uint16_t(ref + delta);
    }
    void Renumber(int a, int delta, int upTo) {
        for (int n = 1; n <= upTo; ++n) {
            Shift(q[size_t(n - 1)].Next, a, delta);
            for (auto& b : q[size_t(n - 1)].Branch) Shift(b.Goto, a, delta);
        }
    }
    static QuestionRec Empty(int next) {
        QuestionRec r{};
        r.Type = kTypeEnd;
        r.Next = uint16_t(next);
        return r;
    }
    void Insert(int a) {
        if (a != kQuestions) {
            q.insert(q.begin() + (a - 1), QuestionRec{});
            q.pop_back();
            Renumber(a, +1, kQuestions);
        }
        q[size_t(a - 1)] = Empty(a + 1);
    }
    void Delete(int a) {
        if (a != kQuestions) {
            q.erase(q.begin() + (a - 1));
            q.push_back(QuestionRec{});
            Renumber(a, -1, kQuestions - 1);
        }
        q[kQuestions - 1] = Empty(kQuestions + 1);
    }
};

std::string Describe(const QuestionRec& r) {
    std::string s = "type " + std::to_string(r.Type) + " next " + std::to_string(r.Next) + " gotos";
    for (auto& b : r.Branch) s += " " + std::to_string(b.Goto);
    return s + " \"" + r.Prompt.str() + "\"";
}

TEST_F(QuestionListModel, RandomInsertsDeletesAndEditsRenumberAsTheModelDoesAndSurviveTheScript) {
    Model m;
    for (int n = 1; n <= kQuestions; ++n) m.q.push_back(store().Question(n));
    std::mt19937 rng(1103);
    std::string trail;
    for (int step = 0; step < 40; ++step) {
        // mostly among the questions in use, sometimes at the end of the list
        const int n = rng() % 5 == 0 ? kQuestions - int(rng() % 2) : 1 + int(rng() % 20);
        const std::string row = n == 1 ? "" : "<Down*" + std::to_string(n - 1) + ">";
        switch (rng() % 3) {
        case 0:
            Type({row + "<Ins>", "<Esc>", "y"});
            m.Insert(n);
            trail += "insert " + std::to_string(n) + "; ";
            break;
        case 1:
            Type({row + "<Del>", "<Esc>", "y"});
            m.Delete(n);
            trail += "delete " + std::to_string(n) + "; ";
            break;
        default: {
            const std::string prompt = "Step " + std::to_string(step) + " asks";
            Type({row + "<Enter>", "<^Y>" + prompt + "<F10>", "<Esc>", "y"});
            m.q[size_t(n - 1)].Prompt = prompt;
            trail += "edit " + std::to_string(n) + "; ";
            break;
        }
        }
        RunQuestionList();
        for (int k = 1; k <= kQuestions; ++k)
            ASSERT_EQ(Describe(Question(k)), Describe(m.q[size_t(k - 1)])) << "question " << k << " after " << trail;
        for (int k = 1; k <= kQuestions; ++k)
            ASSERT_EQ(std::memcmp(&store().Question(k), &m.q[size_t(k - 1)], sizeof(QuestionRec)), 0)
                << "question " << k << " after " << trail;
    }
    ASSERT_TRUE(WriteQuestionnaire("QUES\\QUES9.DAT", store()));
    QuestionStore back;
    ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES9.DAT", back));
    const int written = QuestionsToWrite(store());
    for (int k = 1; k <= kQuestions; ++k) {
        QuestionRec want = k <= written ? m.q[size_t(k - 1)] : BlankQuestion(k);
        if (want.Type == kTypeEnd) {
            // an End question is written as its number, prompt and type: it leads nowhere
            const std::string prompt = want.Prompt.str();
            want = BlankQuestion(k);
            want.Prompt = prompt;
        }
        EXPECT_EQ(Describe(back.Question(k)), Describe(want)) << "question " << k;
        EXPECT_EQ(std::memcmp(&back.Question(k), &want, sizeof(QuestionRec)), 0) << "question " << k;
    }
}

}  // namespace
}  // namespace tv::survedit
