// The question store: the 100 questions of the questionnaire being edited, held in memory (100
// records of 1618 bytes), with the flag that tells whether they differ from the last script read
// or written. Every read and write of a question goes through GetQuestion and PutQuestion.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "survedit/question.h"

namespace tv::survedit {

class QuestionStore {
public:
    QuestionStore();  // every question all zero, as the store is made; not modified

    // n from 1 to 100; a number outside that range reads an End question and writes nothing.
    void GetQuestion(int n, QuestionRec& buffer) const;
    void PutQuestion(int n, const QuestionRec& buffer);  // sets the modified flag
    const QuestionRec& Question(int n) const;

    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // Every question blank (BlankQuestion); the questionnaire counts as unchanged.
    void ClearQuestions();

    // A blank question at `a` (1 to 100): question 100 is dropped, a to 99 move up one place, and
    // every NEXT and goto above `a` grows by one; question a is then an empty End question with
    // NEXT a + 1. Sets the modified flag.
    void InsertQuestion(int a);
    // Removes question `a` (1 to 100): a + 1 to 100 move down one place, every NEXT and goto of
    // questions 1 to 99 above `a` shrinks by one (references to `a` itself then point to the
    // question that took its place), and question 100 is an empty End question with NEXT 101.
    // Sets the modified flag.
    void DeleteQuestion(int a);

    // The number of the last question whose type is not End; 0 when every question is End.
    int LastQuestionInUse() const;

private:
    static bool InRange(int n) { return n >= 1 && n <= kQuestions; }
    // Adds `delta` to every NEXT and goto above `a` in questions 1 to `upTo`.
    void Renumber(int a, int delta, int upTo);

    std::array<QuestionRec, kQuestions> q_;
    bool modified_ = false;
};

// The node id of the question store's swap file: TVNODEID when it is one to three decimal
// digits (it becomes part of a file name, so nothing else is taken), otherwise a random number
// from 0 to 999 from `random`.
std::string QuestionCacheNodeId(const char* tvNodeId, std::mt19937& random);
// "QUESCACH." + the node id.
std::string QuestionCacheName(std::string_view nodeId);

}  // namespace tv::survedit
