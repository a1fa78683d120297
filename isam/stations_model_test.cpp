// Records and indexes of one file used by two stations at once, against an in-memory model: random
// adds, changes and deletes under one station's fileblock lock, interleaved with the other
// station's lookups, seeks, walks (also across the other's changes) and record reads. A unique
// index of keys up to 35 bytes, a duplicates index of short keys and a duplicates index of one
// byte (long runs of equal keys over many pages), so that pages split and merge on both sides.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "isam/btree.h"
#include "isam/btree_check.h"
#include "isam/locking.h"
#include "isam/records.h"
#include "isam/test_support.h"
#include "platform/clock.h"

namespace tv::isam {
namespace {

constexpr int kRecLen = 48;
constexpr int kNumKeys = 3;
// Key numbers start at 1, so element 0 of these arrays is only a filler.
constexpr int kKeyLens[kNumKeys + 1] = {0, 35, 6, 1};
constexpr bool kDups[kNumKeys + 1] = {false, false, true, true};

struct Rec {
    std::string keys[kNumKeys + 1];
    uint32_t serial = 0;
    // The serial at byte 0 exposes a stale read, and the record's own number at byte 4 exposes a
    // read of the wrong record. The key of index 2, at most 6 bytes, follows at byte 8 and the
    // rest stays zero.
    std::string Bytes(int32_t ref) const {
        std::string b(kRecLen, '\0');
        std::memcpy(&b[0], &serial, 4);
        std::memcpy(&b[4], &ref, 4);
        std::memcpy(&b[8], keys[2].data(), keys[2].size());
        return b;
    }
};

using Entry = std::pair<std::string, int32_t>;

// What the file should hold.
struct Model {
    std::map<int32_t, Rec> recs;
    std::set<Entry> index[kNumKeys + 1];
    std::vector<int32_t> freed;  // the free chain, last freed on top
    int32_t count = 0;           // highest record number given out

    // The number the next AddRec must give. With count 5 and freed {2, 4} the numbers come out as
    // 4, 2, 6. Ask before TakeRef, which uses the number up.
    int32_t NextRef() const { return freed.empty() ? count + 1 : freed.back(); }
    void TakeRef(int32_t ref) {
        if (!freed.empty()) freed.pop_back();
        else count = ref;
    }
    bool HasUnique(const std::string& k) const {
        // INT32_MIN sorts before every record number, so the search lands on the first entry with
        // this key, if there is one.
        auto it = index[1].lower_bound({k, INT32_MIN});
        return it != index[1].end() && it->first == k;
    }
    // The entry a forward step from e must reach. It searches by value, so e itself may have been
    // deleted since the walk returned it. With duplicates the order is key, then record number:
    // from x/3 the next may be x/8. In a unique index the number is ignored: if key K was deleted
    // and added again under another record, a walk standing on K must still go on to a larger key.
    const Entry* After(int k, const Entry& e) const {
        auto it = index[k].upper_bound(e);
        if (!kDups[k]) it = index[k].upper_bound({e.first, INT32_MAX});
        return it == index[k].end() ? nullptr : &*it;
    }
    const Entry* Before(int k, const Entry& e) const {
        // The mirror of After: in a unique index, going back from K skips K whatever its record
        // number is.
        auto it = index[k].lower_bound(kDups[k] ? e : Entry{e.first, INT32_MIN});
        if (it == index[k].begin()) return nullptr;
        return &*--it;
    }
    // Among equal keys this is the entry with the lowest record number, which is what FindKey and
    // SeekKey are expected to return.
    const Entry* AtLeast(int k, const std::string& key) const {
        auto it = index[k].lower_bound({key, INT32_MIN});
        return it == index[k].end() ? nullptr : &*it;
    }
};

// One station's walk on one index: the entry last returned, or none.
struct Walk {
    bool positioned = false;
    Entry at;
};

class StationsModel : public testing::EngineTest {
protected:
    std::mt19937 rng;
    // n must be above 0. The generator's sequence is fixed by its seed, so a failing run can be
    // repeated from the seed in the message.
    int Pick(int n) { return int(rng() % uint32_t(n)); }

    std::string MakeKey(int k) {
        // The bytes 0x01 and 0xfe check that keys are ordered as unsigned bytes, as std::string
        // compares them in the model.
        static const std::string alphabet[kNumKeys + 1] = {"", std::string("AZ\x01\xfe", 4), "abc", "xyz"};
        // Unique keys have 30 to 35 bytes, with the full 35 favoured. Index 2 gets 1 to 6 bytes,
        // and index 3 one byte, so it holds just three different keys.
        int len = k == 1 ? (Pick(4) == 0 ? 35 : 30 + Pick(6)) : 1 + Pick(kKeyLens[k]);
        std::string s(size_t(len), ' ');
        for (char& c : s) c = alphabet[k][size_t(Pick(int(alphabet[k].size())))];
        if (k == 1) {  // long keys that differ late: a common start and a few letters at the end
            // Replaces the first 26 bytes, which leaves 4 to 9 random ones to tell the keys apart.
            s.replace(0, 26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        }
        return s;
    }

    // Plays a seeded run in one thread: each round picks a station and lets it either change the
    // file or look things up, so the model is exact at each comparison. Both stations are
    // fileblocks on the same file, opened in network mode within this process. At the end both are
    // checked in full, and so is the file once reopened single-user.
    void Run(uint32_t seed, int rounds, bool saveMode) {
        FakeClock clock;
        ScopedClock useClock(clock);
        rng.seed(seed);
        IsamUnitInit();
        Start(kNetShare);
        KeyDescrSet keys{};
        for (int k = 1; k <= kNumKeys; ++k) keys[k] = {uint8_t(kKeyLens[k]), uint8_t(kDups[k])};
        CreateFileBlock("C:\\TWO", kRecLen, kNumKeys, keys);
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        Fileblock* st[2] = {nullptr, nullptr};
        for (auto& f : st) {
            OpenFileBlock(f, "C:\\TWO", false, false, saveMode, true);
            ASSERT_NE(f, nullptr) << Error();
        }
        Model m;
        Walk walks[2][kNumKeys + 1];
        uint32_t serial = 0;
        // A failed ASSERT leaves only the helper it stands in, so this loop and the inner ones
        // have to ask for it themselves.
        for (int round = 1; round <= rounds && !HasFatalFailure(); ++round) {
            const int s = Pick(2);
            Fileblock* fb = st[s];
            const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                                      " station " + std::to_string(s);
            if (Pick(100) < 40) {
                LockFileBlock(fb);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": " << Error();
                // Several changes share one lock, so the other station has to catch up with up to
                // six of them at once.
                for (int n = 1 + Pick(6); n > 0 && !HasFatalFailure(); --n) Change(fb, m, ++serial, where);
                UnlockFileBlock(fb);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": " << Error();
            } else {
                for (int n = 1 + Pick(8); n > 0 && !HasFatalFailure(); --n) Look(fb, m, walks[s], where);
            }
            if (round % 150 == 0) {
                for (int i = 0; i < 2; ++i) {
                    Whole(st[i], m, where);
                    // Whole has moved the fileblock's position in each index, so the remembered
                    // walks no longer hold.
                    for (Walk& w : walks[i]) w = Walk{};
                }
            }
            if (round % 600 == 0) {  // one station leaves and comes back: the files alone hold it all
                CloseFileBlock(st[s]);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": " << Error();
                OpenFileBlock(st[s], "C:\\TWO", false, false, saveMode, true);
                ASSERT_NE(st[s], nullptr) << where << ": " << Error();
                // A newly opened fileblock has no position on its indexes.
                for (Walk& w : walks[s]) w = Walk{};
            }
        }
        for (auto& f : st) Whole(f, m, "end");
        for (auto& f : st) CloseFileBlock(f);
        Fileblock* fb = nullptr;
        OpenFileBlock(fb, "C:\\TWO", false, false, false, false);
        ASSERT_NE(fb, nullptr) << Error();
        Whole(fb, m, "reopened single-user");
        CloseFileBlock(fb);
    }

    // One change under the fileblock lock.
    void Change(Fileblock* fb, Model& m, uint32_t serial, const std::string& where) {
        // An empty file can only be added to. Below 40 records 55 of 60 picks add and 5 delete, so
        // the file fills up; from 40 on it is 55 adds, 25 deletes and 20 changes in 100.
        const int what = m.recs.empty() ? 0 : m.recs.size() < 40 ? Pick(60) : Pick(100);
        if (what < 55) {  // add a record with its keys; a taken unique key gives the record back
            Rec r;
            r.serial = serial;
            for (int k = 1; k <= kNumKeys; ++k) r.keys[k] = MakeKey(k);
            // One time in ten a key already in use is taken on purpose, since random ones seldom
            // collide.
            if (!m.recs.empty() && Pick(10) == 0) r.keys[1] = m.recs.begin()->second.keys[1];
            int32_t ref = 0;
            // The record contains its own number, so that has to be predicted before AddRec
            // assigns it; the check below confirms the prediction.
            AddRec(fb, ref, r.Bytes(m.NextRef()).data());
            ASSERT_TRUE(engine().IsamSucceeded) << where << ": AddRec " << Error();
            ASSERT_EQ(ref, m.NextRef()) << where << ": AddRec";
            m.TakeRef(ref);
            if (!kDups[1] && m.HasUnique(r.keys[1])) {
                AddKey(fb, 1, ref, r.keys[1]);
                ASSERT_EQ(Error(), kErrDuplicateKey) << where;
                // The record was stored before its keys because a key entry needs its number.
                // After the refusal it goes back on the chain, and the next AddRec must hand out
                // this same number.
                DeleteRec(fb, ref);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": DeleteRec " << Error();
                m.freed.push_back(ref);
                return;
            }
            for (int k = 1; k <= kNumKeys; ++k) {
                AddKey(fb, k, ref, r.keys[k]);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": AddKey " << k << " " << Error();
                m.index[k].insert({r.keys[k], ref});
            }
            m.recs[ref] = r;
        } else if (what < 80) {  // delete a record and its keys
            auto it = m.recs.begin();
            std::advance(it, Pick(int(m.recs.size())));
            // Copied because the number is still needed after the record itself is gone.
            const int32_t ref = it->first;
            for (int k = 1; k <= kNumKeys; ++k) {
                // The keys go before the record: once its number is free, a new record may take
                // it, and leftover entries would point there.
                DeleteKey(fb, k, ref, it->second.keys[k]);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": DeleteKey " << k << " " << Error();
                m.index[k].erase({it->second.keys[k], ref});
            }
            DeleteRec(fb, ref);
            ASSERT_TRUE(engine().IsamSucceeded) << where << ": DeleteRec " << Error();
            m.freed.push_back(ref);
            m.recs.erase(it);
        } else {  // change a record and its short keys
            auto it = m.recs.begin();
            std::advance(it, Pick(int(m.recs.size())));
            const int32_t ref = it->first;
            Rec& r = it->second;
            // Index 1 is left alone, so this branch never meets a duplicate key error.
            for (int k = 2; k <= kNumKeys; ++k) {
                std::string nk = MakeKey(k);
                DeleteKey(fb, k, ref, r.keys[k]);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": DeleteKey " << k << " " << Error();
                m.index[k].erase({r.keys[k], ref});
                AddKey(fb, k, ref, nk);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": AddKey " << k << " " << Error();
                m.index[k].insert({nk, ref});
                r.keys[k] = nk;
            }
            r.serial = serial;
            // Comes after the key loop because the stored bytes include the new key of index 2.
            PutRec(fb, ref, r.Bytes(ref).data());
            ASSERT_TRUE(engine().IsamSucceeded) << where << ": PutRec " << Error();
        }
    }

    // One lookup without the fileblock lock.
    void Look(Fileblock* fb, const Model& m, Walk* walks, const std::string& where) {
        const int k = 1 + Pick(kNumKeys);
        const int what = Pick(100);
        int32_t ref = 0;
        std::string key;
        if (what < 20) {  // exact search, mostly of keys that are there
            key = MakeKey(k);
            // Two times in three an existing key is looked for; otherwise the random key will
            // often be missing.
            if (!m.index[k].empty() && Pick(3)) {
                auto it = m.index[k].begin();
                std::advance(it, Pick(int(m.index[k].size())));
                key = it->first;
            }
            FindKey(fb, k, ref, key);
            const Entry* want = m.AtLeast(k, key);
            bool there = want && want->first == key;
            ASSERT_EQ(Error(), there ? 0 : kErrNoKey) << where << ": FindKey " << k;
            if (there) {
                ASSERT_EQ(ref, want->second) << where << ": FindKey " << k;
            }
            walks[k] = there ? Walk{true, *want} : Walk{};
        } else if (what < 35) {
            std::string arg = MakeKey(k);
            // Half the time the argument is cut to a shorter prefix, possibly to nothing; an empty
            // one must find the very first entry.
            if (Pick(2)) arg.resize(size_t(Pick(int(arg.size()) + 1)));
            key = arg;
            SeekKey(fb, k, ref, key);
            const Entry* want = m.AtLeast(k, arg);
            ASSERT_EQ(Error(), want ? 0 : kErrSeekNone) << where << ": SeekKey " << k;
            if (want) {
                ASSERT_EQ(Entry(key, ref), *want) << where << ": SeekKey " << k;
                walks[k] = {true, *want};
            } else {
                walks[k] = Walk{};
            }
        } else if (what < 85) {  // a few steps from where this station stands on the index
            const bool forward = Pick(2);
            Walk& w = walks[k];
            // A walk without a position always starts from a reset one, also after it has run off
            // an end. One time in five a good position is given up as well.
            if (!w.positioned || Pick(5) == 0) {
                ResetKeyPosition(fb, k);
                w = Walk{};
            }
            for (int step = 1 + Pick(12); step > 0; --step) {
                key = w.at.first;
                ref = w.at.second;
                if (forward) NextKey(fb, k, ref, key);
                else PrevKey(fb, k, ref, key);
                const Entry* want = nullptr;
                // From no position, NextKey must give the first entry and PrevKey the last.
                if (w.positioned) want = forward ? m.After(k, w.at) : m.Before(k, w.at);
                else if (!m.index[k].empty()) want = forward ? &*m.index[k].begin() : &*m.index[k].rbegin();
                ASSERT_EQ(Error(), want ? 0 : forward ? kErrNoLarger : kErrNoSmaller)
                    << where << (forward ? ": NextKey " : ": PrevKey ") << k << " from "
                    << (w.positioned ? w.at.first + "/" + std::to_string(w.at.second) : "none");
                if (!want) {
                    // Having run off the end, the walk has no entry to compare from, so the next
                    // one starts over.
                    w = Walk{};
                    break;
                }
                ASSERT_EQ(Entry(key, ref), *want) << where << (forward ? ": NextKey " : ": PrevKey ") << k;
                w = {true, *want};
            }
        } else if (what < 95) {
            if (m.recs.empty()) return;
            auto it = m.recs.begin();
            std::advance(it, Pick(int(m.recs.size())));
            std::string got(kRecLen, '\0');
            GetRec(fb, it->first, &got[0]);
            // A record in the model is live, so the read must succeed without the fileblock lock.
            ASSERT_TRUE(engine().IsamSucceeded) << where << ": GetRec " << Error();
            ASSERT_EQ(got, it->second.Bytes(it->first)) << where << ": GetRec " << it->first;
        } else {
            ASSERT_EQ(KeyCount(fb, k), int32_t(m.index[k].size())) << where << ": KeyCount " << k;
        }
    }

    // The whole file against the model: the trees' invariants, every index walked both ways.
    void Whole(Fileblock* fb, const Model& m, const std::string& where) {
        for (int k = 1; k <= kNumKeys; ++k) {
            ASSERT_EQ(KeyCount(fb, k), int32_t(m.index[k].size())) << where << ": KeyCount " << k;
            ResetKeyPosition(fb, k);
            int32_t ref = 0;
            std::string key;
            for (const Entry& e : m.index[k]) {
                NextKey(fb, k, ref, key);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": walk " << k << " " << Error();
                ASSERT_EQ(Entry(key, ref), e) << where << ": walk " << k;
            }
            // One step more than the model has entries shows that the index holds nothing extra.
            NextKey(fb, k, ref, key);
            ASSERT_EQ(Error(), kErrNoLarger) << where << ": walk " << k;
            for (auto it = m.index[k].rbegin(); it != m.index[k].rend(); ++it) {
                // There is no reset in between: after running off the upper end, the first step
                // back must return the largest entry.
                PrevKey(fb, k, ref, key);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": back " << k << " " << Error();
                ASSERT_EQ(Entry(key, ref), *it) << where << ": back " << k;
            }
            PrevKey(fb, k, ref, key);
            ASSERT_EQ(Error(), kErrNoSmaller) << where << ": back " << k;
        }
        for (const auto& [ref, r] : m.recs) {
            std::string got(kRecLen, '\0');
            GetRec(fb, ref, &got[0]);
            ASSERT_TRUE(engine().IsamSucceeded) << where << ": GetRec " << Error();
            ASSERT_EQ(got, r.Bytes(ref)) << where << ": GetRec " << ref;
        }
        // the check reads the headers as this station holds them: under the lock they are current
        const bool net = IsNetFileBlock(fb);
        // The last call gets a single-user fileblock, which needs no lock.
        if (net) LockFileBlock(fb);
        std::string problem;
        // EXPECT, not ASSERT: a failure must not return before the lock is released.
        EXPECT_TRUE(CheckAllIndexes(fb, problem)) << where << ": " << problem;
        if (net) UnlockFileBlock(fb);
    }
};

TEST_F(StationsModel, TwoStationsInterleavingMatchTheModel) {
    // 1500 rounds give ten full checks of both stations, and one station reopens after rounds 600
    // and 1200.
    Run(1, 1500, false);
}

// 600 rounds are just enough for one reopening, in the last round.
TEST_F(StationsModel, TwoStationsInSaveModeMatchTheModel) { Run(3, 600, true); }

}  // namespace
}  // namespace tv::isam
