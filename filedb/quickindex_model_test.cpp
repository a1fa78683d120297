// The keyword index against an in-memory model: random words (sharing their first characters and
// buckets, some longer than the 15 characters kept) added for random record numbers by two nodes in
// turn, each finding what both added; and under the single-user driver, whose writes are gathered,
// closed and opened again between the adds.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "filedb/quickindex.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "tools/qxcheck/qxcheck.h"
#include "tools/testing/temp_dir.h"

namespace tv::filedb {
namespace {

constexpr const char* kQx = "C:\\ALLFILES.QX";

// Word (cut to 15) -> its record numbers, oldest first; a number is not added twice in a row.
using Model = std::map<std::string, std::vector<int32_t>>;

class QuickIndexModel : public ::testing::Test {
protected:
    void SetUp() override { isam::IsamUnitInit(); }
    void TearDown() override { isam::IsamUnitInit(); }

    std::mt19937 rng;
    int Pick(int n) { return int(rng() % uint32_t(n)); }
    std::string Word() {
        static const char* starts[] = {"FIL", "FILE", "AB", "ABC", "Z", "ZIP", "GAME", "DOOR"};
        std::string w = Pick(10) ? starts[Pick(8)] : "";
        for (int n = Pick(Pick(4) ? 6 : 16); n > 0; --n) w += "ABEIOSTZ019"[Pick(11)];
        return w.empty() ? "Q" : w;
    }

    static void Add(Model& m, const std::string& word, int32_t recNo) {
        std::vector<int32_t>& list = m[word.substr(0, kQxMaxWord)];
        if (list.empty() || list.back() != recNo) list.push_back(recNo);
    }
    void ExpectFind(TQuickIndex& qx, const Model& m, const std::string& word, const std::string& where) {
        std::vector<int32_t> got;
        const QxResult r = qx.Find(word, got);
        auto it = m.find(word.substr(0, kQxMaxWord));
        if (it == m.end()) {
            ASSERT_EQ(r, QxResult::NotFound) << where << ": " << word;
            return;
        }
        ASSERT_EQ(r, QxResult::Done) << where << ": " << word << " " << QxResultText(r);
        ASSERT_EQ(got, std::vector<int32_t>(it->second.rbegin(), it->second.rend())) << where << ": " << word;
    }
    void ExpectAll(TQuickIndex& qx, const Model& m, const std::string& where) {
        for (const auto& [word, list] : m) ExpectFind(qx, m, word, where);
        ASSERT_TRUE(qx.Flush());
        auto report = qxcheck::CheckQx(dir.ReadFile("ALLFILES.QX"));
        ASSERT_TRUE(report.Sound()) << where << ": " << report.faults[0];
        ASSERT_EQ(report.words.size(), m.size()) << where;
    }

    tv::testing::TempDir dir;
    FakeClock clock;
    ScopedClock useClock{clock};
};

TEST_F(QuickIndexModel, TwoNodesAddingInTurnMatchTheModel) {
    ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
    rng.seed(51);
    TQuickIndex nodes[2];
    for (TQuickIndex& qx : nodes) ASSERT_TRUE(qx.Init(kQx));
    nodes[1].sortedLookup = false;
    Model m;
    int32_t recNo = 1;
    for (int op = 1; op <= 3000 && !HasFatalFailure(); ++op) {
        TQuickIndex& qx = nodes[Pick(2)];
        const std::string where = "op " + std::to_string(op);
        if (Pick(3)) {
            // a record's words under one lock; now and then an older record gets a word again
            const int32_t n = Pick(8) ? recNo++ : 1 + Pick(recNo);
            std::vector<std::string> words;
            for (int i = Pick(4); i >= 0; --i) words.push_back(Word());
            qx.QxAddWords(words, n);
            for (const std::string& w : words) Add(m, w, n);
        } else {
            ExpectFind(qx, m, Pick(3) || m.empty() ? Word() : std::next(m.begin(), Pick(int(m.size())))->first, where);
        }
    }
    ExpectAll(nodes[0], m, "node 0");
    ExpectAll(nodes[1], m, "node 1");
    for (TQuickIndex& qx : nodes) EXPECT_EQ(qx.LostWords(), 0u);
}

TEST_F(QuickIndexModel, GatheredWritesOfOneNodeMatchTheModelAcrossReopening) {
    ASSERT_GT(isam::BTInitIsam(isam::kNetSingleUser, isam::kBufferHeapLimited), 0);
    rng.seed(52);
    Model m;
    int32_t recNo = 1;
    for (int run = 1; run <= 6 && !HasFatalFailure(); ++run) {
        TQuickIndex qx;
        ASSERT_TRUE(qx.Init(kQx));
        qx.sortedLookup = run % 2;
        for (int op = 1; op <= 600 && !HasFatalFailure(); ++op) {
            const std::string where = "run " + std::to_string(run) + " op " + std::to_string(op);
            if (Pick(4)) {
                const int32_t n = Pick(8) ? recNo++ : 1 + Pick(recNo);
                const std::string w = Word();
                ASSERT_EQ(qx.QxAddWord(w, n), QxResult::Done) << where;
                Add(m, w, n);
            } else {
                ExpectFind(qx, m, Pick(2) || m.empty() ? Word() : std::next(m.begin(), Pick(int(m.size())))->first, where);
            }
        }
        ExpectAll(qx, m, "run " + std::to_string(run));
        EXPECT_EQ(qx.LostWords(), 0u);
        qx.Done();
    }
}

}  // namespace
}  // namespace tv::filedb
