/*
 * Checks how the question store moves records and renumbers references on insert and delete, what
 * clearing and out-of-range writes leave behind, and how the swap file's node id is chosen. The
 * store tests put in questions whose prompt names their first number, so after a move the prompt
 * tells which record arrived, while Next and Branch[4].Goto tell how its references changed. Empty
 * records are compared byte for byte.
 */
#include "survedit/store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace tv::survedit {
namespace {

// Question n with a marker prompt, a NEXT and one goto.
QuestionRec Marked(int n, uint16_t next, uint16_t go) {
    // A blank question is of type End with Next and every goto at n + 1; the type has to change
    // for the question to count as in use.
    QuestionRec q = BlankQuestion(n);
    q.Type = kTypeChoice;
    q.Prompt = "Q" + std::to_string(n);
    q.Next = next;
    q.Branch[4].Goto = go;
    return q;
}

// Question n refers to n + 1 and n + 2, so question 99 refers to 100 and 101. PutQuestion sets the
// modified flag, hence the reset before the store is handed out.
QuestionStore Numbered() {
    QuestionStore s;
    for (int n = 1; n <= kQuestions; ++n) s.PutQuestion(n, Marked(n, uint16_t(n + 1), uint16_t(n + 2)));
    s.SetModified(false);
    return s;
}

TEST(QuestionStore, StartsZeroAndClearsToBlankQuestions) {
    QuestionStore s;
    QuestionRec zero{};
    EXPECT_EQ(std::memcmp(&s.Question(1), &zero, sizeof zero), 0);
    EXPECT_FALSE(s.Modified());
    s.PutQuestion(7, Marked(7, 1, 1));
    EXPECT_TRUE(s.Modified());
    s.ClearQuestions();
    EXPECT_FALSE(s.Modified());
    const QuestionRec& q = s.Question(42);
    EXPECT_EQ(q.Type, kTypeEnd);
    EXPECT_EQ(q.Next, 43);
    for (const auto& b : q.Branch) EXPECT_EQ(b.Goto, 43);
    EXPECT_EQ(s.LastQuestionInUse(), 0);
    // outside 1 to 100 nothing is written
    s.PutQuestion(0, Marked(0, 5, 5));
    // Marked gives a Choice question, so a put that landed on a record would make
    // LastQuestionInUse differ from 0.
    s.PutQuestion(101, Marked(101, 5, 5));
    EXPECT_EQ(s.LastQuestionInUse(), 0);
}

TEST(QuestionStore, InsertMovesQuestionsUpAndRenumbersReferencesAboveIt) {
    QuestionStore s = Numbered();
    // Moves to 11: Next 7 becomes 8, while goto 3 lies below the insert point and stays.
    s.PutQuestion(10, Marked(10, 7, 3));
    s.PutQuestion(20, Marked(20, 5, 101));
    s.InsertQuestion(5);
    EXPECT_TRUE(s.Modified());
    EXPECT_EQ(s.Question(11).Prompt, "Q10");
    EXPECT_EQ(s.Question(11).Next, 8);
    EXPECT_EQ(s.Question(11).Branch[4].Goto, 3);
    EXPECT_EQ(s.Question(21).Next, 5);              // a reference to the insert point itself stays
    EXPECT_EQ(s.Question(21).Branch[4].Goto, 102);  // an end mark above 100 stays one
    EXPECT_EQ(s.Question(4).Prompt, "Q4");
    EXPECT_EQ(s.Question(6).Prompt, "Q5");
    EXPECT_EQ(s.Question(100).Prompt, "Q99");       // the old question 100 is gone
    // EmptyQuestion takes the NEXT value, here 5 + 1, not the question's own number.
    QuestionRec empty = EmptyQuestion(6);
    EXPECT_EQ(std::memcmp(&s.Question(5), &empty, sizeof empty), 0);

    // at 100 only the last question is replaced
    s = Numbered();
    s.InsertQuestion(100);
    EXPECT_EQ(s.Question(99).Next, 100);
    empty = EmptyQuestion(101);
    EXPECT_EQ(std::memcmp(&s.Question(100), &empty, sizeof empty), 0);
}

TEST(QuestionStore, DeleteMovesQuestionsDownAndRenumbersReferencesAboveIt) {
    QuestionStore s = Numbered();
    s.PutQuestion(2, Marked(2, 8, 5));
    // Moves to 99: goto 100 becomes 99 and Next 3 stays.
    s.PutQuestion(100, Marked(100, 3, 100));
    s.DeleteQuestion(5);
    EXPECT_TRUE(s.Modified());
    EXPECT_EQ(s.Question(2).Next, 7);
    EXPECT_EQ(s.Question(2).Branch[4].Goto, 5);  // now the question that took 5's place
    EXPECT_EQ(s.Question(5).Prompt, "Q6");
    EXPECT_EQ(s.Question(5).Next, 6);
    EXPECT_EQ(s.Question(99).Prompt, "Q100");
    EXPECT_EQ(s.Question(99).Next, 3);
    EXPECT_EQ(s.Question(99).Branch[4].Goto, 99);
    QuestionRec empty = EmptyQuestion(101);
    EXPECT_EQ(std::memcmp(&s.Question(100), &empty, sizeof empty), 0);

    s = Numbered();
    s.DeleteQuestion(100);
    EXPECT_EQ(s.Question(99).Next, 100);
    EXPECT_EQ(std::memcmp(&s.Question(100), &empty, sizeof empty), 0);
}

TEST(QuestionStore, SwapFileNodeIdIsDigitsOnly) {
    std::mt19937 rng(7);
    const struct {
        const char* env;
        const char* id;  // nullptr: a random id
    } cases[] = {
        {"3", "3"}, {"250", "250"}, {"007", "007"}, {nullptr, nullptr}, {"", nullptr}, {"12a", nullptr},
        {"../../etc/x", nullptr}, {"1234", nullptr}, {" 3", nullptr}, {"-1", nullptr},
    };
    for (auto c : cases) {
        std::string id = QuestionCacheNodeId(c.env, rng);
        if (c.id) {
            EXPECT_EQ(id, c.id);
            continue;
        }
        // Random ids are checked by form only; an empty one must stop the test here, as std::stoi
        // throws on it.
        ASSERT_FALSE(id.empty()) << (c.env ? c.env : "(unset)");
        for (char ch : id) EXPECT_TRUE(ch >= '0' && ch <= '9') << id;
        EXPECT_LE(std::stoi(id), 999);
    }
    EXPECT_EQ(QuestionCacheName("3"), "QUESCACH.3");
}

}  // namespace
}  // namespace tv::survedit
