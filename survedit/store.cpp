/*
 * Keeps the questionnaire in a fixed array addressed by question numbers from 1, and adjusts the
 * jumps between questions when one is inserted or deleted. Both operations move the records first
 * and then let Renumber correct the references. Numbers out of range are ignored on writing and
 * give an empty record on reading.
 */
#include "survedit/store.h"

#include <cstring>

namespace tv::survedit {

QuestionStore::QuestionStore() { std::memset(q_.data(), 0, sizeof q_); }

void QuestionStore::GetQuestion(int n, QuestionRec& buffer) const {
    buffer = InRange(n) ? q_[n - 1] : EmptyQuestion(0);
}

void QuestionStore::PutQuestion(int n, const QuestionRec& buffer) {
    if (!InRange(n)) return;
    q_[n - 1] = buffer;
    modified_ = true;
}

const QuestionRec& QuestionStore::Question(int n) const {
    static const QuestionRec outside = EmptyQuestion(0);
    return InRange(n) ? q_[n - 1] : outside;
}

void QuestionStore::ClearQuestions() {
    for (int n = 1; n <= kQuestions; ++n) q_[n - 1] = BlankQuestion(n);
    modified_ = false;
}

void QuestionStore::Renumber(int a, int delta, int upTo) {
    auto shift = [&](le16& ref) {
        // A reference to a itself stays. Inserting at 5 turns 6 into 7, while a jump to 5 now
        // reaches the new question; deleting 5 turns 6 into 5.
        if (ref > a) ref = uint16_t(ref + delta);
    };
    for (int n = 1; n <= upTo; ++n) {
        QuestionRec& q = q_[n - 1];
        shift(q.Next);
        for (auto& b : q.Branch) shift(b.Goto);
    }
}

void QuestionStore::InsertQuestion(int a) {
    if (!InRange(a)) return;
    if (a != kQuestions) {
        std::memmove(&q_[a], &q_[a - 1], sizeof(QuestionRec) * size_t(kQuestions - a));
        Renumber(a, +1, kQuestions);
    }
    // Written after Renumber, which also passes over the old copy still in this slot.
    q_[a - 1] = EmptyQuestion(uint16_t(a + 1));
    modified_ = true;
}

void QuestionStore::DeleteQuestion(int a) {
    if (!InRange(a)) return;
    if (a != kQuestions) {
        std::memmove(&q_[a - 1], &q_[a], sizeof(QuestionRec) * size_t(kQuestions - a));
        Renumber(a, -1, kQuestions - 1);
    }
    q_[kQuestions - 1] = EmptyQuestion(kQuestions + 1);
    modified_ = true;
}

int QuestionStore::LastQuestionInUse() const {
    for (int n = kQuestions; n >= 1; --n)
        if (q_[n - 1].Type != kTypeEnd) return n;
    return 0;
}

std::string QuestionCacheNodeId(const char* tvNodeId, std::mt19937& random) {
    if (tvNodeId) {
        std::string_view id(tvNodeId);
        bool digits = !id.empty() && id.size() <= 3;
        for (char c : id) digits = digits && c >= '0' && c <= '9';
        // "007" is kept as written; "1000" or "12A" gets a random number instead.
        if (digits) return std::string(id);
    }
    return std::to_string(std::uniform_int_distribution<int>(0, 999)(random));
}

std::string QuestionCacheName(std::string_view nodeId) { return "QUESCACH." + std::string(nodeId); }

}  // namespace tv::survedit
